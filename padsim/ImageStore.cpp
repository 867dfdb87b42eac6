/*
 * Keeps chip images and the calibration as files in one directory. Loading an image goes through
 * readFile(), which tells a missing file from an unreadable one, and both kinds of saving go
 * through writeAtomically(). Stored images must have the exact flash size, while readImageFile()
 * also accepts shorter files and pads them.
 */
#include "padsim_core/ImageStore.h"

#include "fwimage/ImageLayout.h"
#include "fwimage/ImageNames.h"
#include "safefile/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace padsim {

namespace {

constexpr const char *kCalibrationFile = "calibration.txt";

std::string errnoText(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Reads at most `limit` + 1 bytes so an oversized file is recognised
// without reading all of it.
bool readFile(const std::string &path, std::size_t limit, std::string &data, bool &absent,
              std::string &error)
{
    absent = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Lets load() report a chip that was never stored as Absent rather than Failed. The error
        // text is set in both cases.
        absent = errno == ENOENT;
        error = errnoText("cannot open", path);
        return false;
    }
    data.clear();
    char buf[8192];
    // Goes on at exactly `limit` bytes, so that one more read either finds the end or proves the
    // file too long. For 65536 bytes read in full buffers, that is the ninth read.
    while (data.size() <= limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Built before close(), which could change errno.
            error = errnoText("cannot read", path);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buf, std::size_t(n));
    }
    ::close(fd);
    return true;
}

} // namespace

std::string ImageStore::fileName(int chip)
{
    return fwimage::imageFileName(chip);
}

std::string ImageStore::path(int chip) const
{
    return m_dir + "/" + fileName(chip);
}

ImageStore::Load ImageStore::load(int chip, std::vector<std::uint8_t> &image, std::string &error) const
{
    std::string data;
    bool absent = false;
    if (!readFile(path(chip), fwimage::kImageSize, data, absent, error))
        return absent ? Load::Absent : Load::Failed;
    if (data.size() != fwimage::kImageSize) {
        error = "stored image " + path(chip) + " has " + std::to_string(data.size()) +
                " bytes, expected 65536";
        return Load::Failed;
    }
    image.assign(data.begin(), data.end());
    return Load::Loaded;
}

bool ImageStore::save(int chip, const std::vector<std::uint8_t> &image, std::string &error) const
{
    return writeAtomically(path(chip), std::string(image.begin(), image.end()), error);
}

std::optional<Calibration> ImageStore::loadCalibration() const
{
    std::ifstream in(m_dir + "/" + kCalibrationFile);
    Calibration c;
    // A missing file, a missing number or unreadable text all fail the chain, so a partly filled
    // calibration is never returned.
    if (in >> c.ax >> c.bx >> c.dx >> c.ay >> c.by >> c.dy >> c.r1 >> c.r2 >> c.model)
        return c;
    return std::nullopt;
}

bool ImageStore::saveCalibration(const Calibration &c, std::string &error) const
{
    char line[512];
    // The order must match loadCalibration(). Seventeen significant digits let a double read back
    // as exactly the same value.
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n%d\n", c.ax,
                  c.bx, c.dx, c.ay, c.by, c.dy, c.r1, c.r2, c.model);
    return writeAtomically(m_dir + "/" + kCalibrationFile, line, error);
}

bool ImageStore::writeAtomically(const std::string &target, const std::string &data,
                                 std::string &error) const
{
    const safefile::Outcome r = safefile::replaceFile(target, data, 0644);
    // Failures up to closing concern the temporary file, so the message names that one; later ones
    // name the target.
    switch (r.failure) {
    case safefile::Failure::None:
        return true;
    case safefile::Failure::Create:
        error = "cannot create " + r.temporary + ": " + r.reason();
        break;
    case safefile::Failure::Write:
        error = "cannot write " + r.temporary + ": " + r.reason();
        break;
    case safefile::Failure::Sync:
    case safefile::Failure::Close:
        error = "cannot flush " + r.temporary + ": " + r.reason();
        break;
    default:
        error = "cannot replace " + target + ": " + r.reason();
        break;
    }
    return false;
}

bool ImageStore::readImageFile(const std::string &file, std::vector<std::uint8_t> &image,
                               std::string &error)
{
    std::string data;
    bool absent = false;
    if (!readFile(file, fwimage::kImageSize, data, absent, error))
        return false;
    if (data.empty()) {
        error = "image " + file + " is empty";
        return false;
    }
    if (data.size() > fwimage::kImageSize) {
        error = "image " + file + " is larger than 65536 bytes";
        return false;
    }
    // The part the file does not cover stays 0xFF, like erased flash: a file of 1000 bytes leaves
    // 64536 such bytes.
    image.assign(fwimage::kImageSize, 0xFF);
    std::memcpy(image.data(), data.data(), data.size());
    return true;
}

} // namespace padsim
