// The emulator's flash: chip images and the stored calibration kept in a
// state directory, so that what was written survives a restart. Files are
// replaced in one step (a flushed temporary, then a rename), so a crash
// mid-write leaves the old content.
#pragma once

#include "padsim_core/CalibrationCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace padsim {

class ImageStore
{
public:
    explicit ImageStore(std::string dir) : m_dir(std::move(dir)) {}

    // "fw_M.bin" for the master (chip 0), "fw_S0.bin".. for the slaves.
    static std::string fileName(int chip);
    std::string path(int chip) const;

    enum class Load { Absent, Loaded, Failed };
    // A stored image must be exactly 64 KiB; anything else is an error,
    // never silently replaced.
    Load load(int chip, std::vector<std::uint8_t> &image, std::string &error) const;
    bool save(int chip, const std::vector<std::uint8_t> &image, std::string &error) const;

    std::optional<Calibration> loadCalibration() const;
    bool saveCalibration(const Calibration &c, std::string &error) const;

    // Reads an image file given on the command line: 1..65536 bytes; a
    // shorter file is padded with erased flash (0xFF).
    static bool readImageFile(const std::string &path, std::vector<std::uint8_t> &image,
                              std::string &error);

private:
    bool writeAtomically(const std::string &path, const std::string &data, std::string &error) const;

    std::string m_dir;
};

} // namespace padsim
