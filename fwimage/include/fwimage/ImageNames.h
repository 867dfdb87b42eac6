// The file names of a controller's firmware images: "fw_M.bin" for the
// master (chip 0), "fw_S0.bin".."fw_S3.bin" for its slaves (chips 1..4).
// The dump tool, the settings utility and the emulator's flash all use them.
#pragma once

#include <string>

namespace fwimage {

// The image file of chip `chip` (0 the master, 1.. the slaves).
inline std::string imageFileName(int chip)
{
    return chip == 0 ? std::string("fw_M.bin") : "fw_S" + std::to_string(chip - 1) + ".bin";
}

// The short name of a chip as messages give it: "M", "S0".."S3".
inline std::string chipName(int chip)
{
    return chip == 0 ? std::string("M") : "S" + std::to_string(chip - 1);
}

} // namespace fwimage
