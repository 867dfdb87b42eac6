// One line naming the attached controller, for the calibration report.
#pragma once

#include <string>

// "type 3 (5 chips), USB F0CA:0C33"; "unknown" when it cannot be asked.
std::string controllerIdentityText();
