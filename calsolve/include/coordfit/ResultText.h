// What the solver writes: the result file's text and the console's
// coefficient lines.
#pragma once

#include "coordfit/CoordCali.h"

#include <string>

namespace solver {

// The eight coefficients, %.15g, one space between, nothing after the last.
std::string formatResult(const s_OutputData &out);

// The eight console lines "Ax =\t%.9f" ... "R2 =\t%.9f", each with its line break.
std::string formatCoefficientLines(const s_OutputData &out);

} // namespace solver
