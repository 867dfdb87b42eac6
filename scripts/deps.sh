#!/usr/bin/env bash
# Installs the Debian 12 packages the suite builds, tests and demos with;
# `deps.sh package` adds what the package test checks the packages with.
# Quiet when everything is already there.
set -euo pipefail
pkgs=(build-essential cmake pkg-config
      qtbase5-dev qtbase5-dev-tools
      libhidapi-dev libudev-dev umockdev libumockdev-dev
      libx11-dev libxi-dev libxrandr-dev x11-xserver-utils
      libeigen3-dev libbenchmark-dev
      fonts-dejavu-core xvfb xdotool imagemagick procps
      weston qtwayland5
      scdoc man-db patchelf
      dpkg-dev file)
if [ "${1:-}" = package ]; then
  pkgs+=(lintian desktop-file-utils)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
