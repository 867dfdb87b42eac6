#!/usr/bin/env bash
# Redraws the dialog's pictures (ImageMagick). The PNGs are committed; run
# this only to change them.
set -euo pipefail
cd "$(dirname "$0")"

# USB status: a plug with its cable, green when connected, grey otherwise.
usb() {
  local body=$1 edge=$2 out=$3
  convert -size 48x23 xc:none \
    -fill "$edge" -draw "rectangle 0,10 11,12" \
    -fill "$body" -stroke "$edge" -draw "roundrectangle 10,4 30,18 3,3" \
    -fill "#d8d8d8" -stroke "#6e6e6e" -draw "rectangle 30,6 46,16" \
    -fill "#4a4a4a" -stroke none -draw "rectangle 35,9 37,10" -draw "rectangle 40,9 42,10" \
    -fill white -draw "circle 20,11 22,11" \
    -depth 8 "$out"
}
usb "#2fa043" "#1d6b2a" USB_ACTIVE.png
usb "#a4a4a4" "#6a6a6a" USB_INACTIVE.png

# Title icon: a touch panel with a target and a tap on it.
convert -size 201x188 xc:none \
  -fill "#23395b" -draw "roundrectangle 4,10 196,150 14,14" \
  -fill "#8fc3ef" -draw "rectangle 16,22 184,138" \
  -fill "#23395b" -draw "rectangle 88,150 112,168" -draw "roundrectangle 54,166 146,180 6,6" \
  -stroke "#c0392b" -strokewidth 3 -fill none \
  -draw "circle 100,80 100,52" -draw "line 100,40 100,120" -draw "line 60,80 140,80" \
  -stroke "#ffffff" -strokewidth 2 -draw "circle 100,80 100,66" \
  -stroke none -fill "#c0392b" -draw "circle 100,80 100,74" \
  -depth 8 ICO_TITLE.png
