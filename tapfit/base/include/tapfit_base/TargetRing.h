#pragma once

// The ring drawn around each calibration target: its radius on a screen of
// the given height. A touch inside it is where the screen asked for it.
namespace TargetRing {

inline double radius(double screenH) { return screenH / 40; }

} // namespace TargetRing
