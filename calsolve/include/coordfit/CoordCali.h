// Coordinate fit: turns collected (target, touch) point pairs into the eight
// coefficients of the touch-to-screen mapping, in a 0..4095 space per axis.
#pragma once

#include "calib/Coefficients.h"
#include "calib/Mapping.h"

#include <cstdint>

struct s_InputData {
    std::int32_t count;   // number of point pairs
    double *screenDef;    // [0] screen width, [1] screen height, pixels
    double *targetX;      // count values each, pixels; owned by the caller
    double *targetY;
    double *touchX;
    double *touchY;
};

// The fit's output record, in the result file's order (calib/Mapping.h has
// the mapping they define).
struct s_OutputData {
    double Ax, Bx, Dx, Ay, By, Dy, R1, R2;
};

// The record as the calibration's coefficient type.
calib::Coefficients coefficientsOf(const s_OutputData &out);

enum CoordModel { kModelAffine = 1, kModelPerspective = calib::kPerspectiveModel, kModelFourCorner = 3 };

// Least points each model can fit: eight unknowns need four pairs; the
// affine model's corner averaging works on four groups.
int minPointsForModel(int model);

// Returns 1 after a fit, 0 when the input cannot be fitted (too few points,
// no or non-positive screen size, singular system, unknown model); on 0 the
// output record is left untouched.
int CoordCali(s_InputData *input, s_OutputData *output, int model);

// Replaces the touches of four equal collection-order groups by their corner
// averages. Returns count, or 0 (nothing changed) with fewer than four points.
int CoordCaliAdj(s_InputData *input);
