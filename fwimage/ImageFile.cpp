/*
 * Reads images and option records from disk and rewrites an image with a patch or a new
 * calibration block. An update loads the whole file, changes the bytes in memory and then has the
 * file replaced, so a failure before that last step leaves the file as it was. The returned status
 * names the step that failed, and the owning handle closes the file on every way out.
 */
#include "fwimage/ImageFile.h"

#include "safefile/PendingFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace fwimage {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::string &path, const char *mode)
{
    return File(std::fopen(path.c_str(), mode));
}

bool readAll(std::FILE *f, std::vector<std::uint8_t> &out)
{
    std::uint8_t chunk[8192];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        out.insert(out.end(), chunk, chunk + n);
        // A short chunk means the end or an error, and ferror tells which. A file of exactly 8192
        // bytes takes a second read, which returns 0 and ends the loop.
        if (n < sizeof chunk)
            return !std::ferror(f);
    }
}

// The patched copy takes the file's place in one step: a reader never sees
// a half-written image, and a link planted at the name is replaced, never
// followed.
FileUpdateStatus replaceFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    const safefile::Outcome r = safefile::replaceFile(path, bytes.data(), bytes.size(), 0666);
    if (r.ok())
        return FileUpdateStatus::Ok;
    // A failure in the final replace is told apart; all others count as write failures.
    return r.failure == safefile::Failure::Replace ? FileUpdateStatus::ReplaceFailed : FileUpdateStatus::WriteFailed;
}

// Reads the whole file, opened as the caller's mode says (rb+ also checks
// that the file may be written).
FileUpdateStatus readWhole(const std::string &path, const char *mode, std::vector<std::uint8_t> &out)
{
    // The handle is closed when this returns, so the file isn't still held open here when its
    // replacement comes.
    File f = openFile(path, mode);
    if (!f)
        return FileUpdateStatus::OpenFailed;
    return readAll(f.get(), out) ? FileUpdateStatus::Ok : FileUpdateStatus::ReadFailed;
}

} // namespace

ImageReadResult readImageFile(const std::string &path, std::uint8_t *buffer, std::size_t capacity)
{
    ImageReadResult result;
    File f = openFile(path, "rb");
    if (!f)
        return result;
    result.opened = true;
    result.bytesRead = std::fread(buffer, 1, capacity, f.get());
    // A full buffer counts as a size error because the file may go on beyond it, so capacity must
    // exceed the largest accepted image by at least one byte: with 1024, a file of 1023 bytes
    // passes and one of 1024 doesn't.
    result.sizeError = result.bytesRead == capacity;
    return result;
}

OptionRecordsRead readOptionRecordFile(const std::string &path)
{
    OptionRecordsRead result;
    File f = openFile(path, "rb");
    if (!f)
        return result;
    result.opened = true;
    for (std::size_t i = 0; i < result.records.size(); ++i) {
        RecordRead &r = result.records[i];
        // Each record is sought by itself, so a failed seek or short read doesn't stop the others.
        // Past the end of the file the read gives 0 bytes, which the caller sees in bytesRead.
        if (std::fseek(f.get(), static_cast<long>(kOptionRecords[i]), SEEK_SET) != 0)
            continue;
        r.bytesRead = std::fread(r.bytes.data(), 1, r.bytes.size(), f.get());
    }
    return result;
}

ReadAtStatus readBytesAt(const std::string &path, std::size_t offset, std::uint8_t *out,
                         std::size_t count)
{
    File f = openFile(path, "rb");
    if (!f)
        return ReadAtStatus::OpenFailed;
    // Read into a local buffer first, so `out` is untouched unless all `count` bytes arrived.
    std::vector<std::uint8_t> bytes(count);
    if (std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0
        || std::fread(bytes.data(), 1, count, f.get()) != count)
        return ReadAtStatus::Short;
    std::copy(bytes.begin(), bytes.end(), out);
    return ReadAtStatus::Ok;
}

FileUpdateStatus patchImageFile(const std::string &path, const ImagePatch &patch, bool master)
{
    std::vector<std::uint8_t> bytes;
    const FileUpdateStatus read = readWhole(path, "rb+", bytes);
    if (read != FileUpdateStatus::Ok)
        return read;
    // A refused image returns here, before anything is written to disk.
    if (!applyPatch(bytes.data(), bytes.size(), patch, master))
        return FileUpdateStatus::TooShort;
    return replaceFile(path, bytes);
}

FileUpdateStatus writeCalibrationBlockFile(const std::string &path,
                                           const CalibrationCoefficients &coefficients)
{
    std::vector<std::uint8_t> bytes;
    const FileUpdateStatus read = readWhole(path, "rb+", bytes);
    if (read != FileUpdateStatus::Ok)
        return read;
    if (!writeCalibrationBlock(bytes.data(), bytes.size(), coefficients))
        return FileUpdateStatus::TooShort;
    return replaceFile(path, bytes);
}

} // namespace fwimage
