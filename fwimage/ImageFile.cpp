#include "ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fwimage {

namespace {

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
        if (n < sizeof chunk)
            return !std::ferror(f);
    }
}

// Writes the bytes to a new file beside `path`, then renames it into its
// place, so a reader never sees a half-written image. The copy gets a
// unique name and is created exclusively: whatever else lies in the folder
// (a file or a link of any name) is never opened, let alone overwritten.
FileUpdateStatus replaceFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name = dir + (dir.back() == '/' ? "" : "/") + "." + base + ".patch-XXXXXX";
    const int fd = ::mkstemp(&name[0]);
    if (fd < 0)
        return FileUpdateStatus::WriteFailed;
    // The image keeps its mode; mkstemp made the copy private.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);

    bool written = true;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += std::size_t(n);
    }
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(name.c_str());
        return FileUpdateStatus::WriteFailed;
    }
    if (::rename(name.c_str(), path.c_str()) != 0) {
        ::unlink(name.c_str());
        return FileUpdateStatus::ReplaceFailed;
    }
    return FileUpdateStatus::Ok;
}

// Reads the whole file, opened as the caller's mode says (rb+ also checks
// that the file may be written).
FileUpdateStatus readWhole(const std::string &path, const char *mode, std::vector<std::uint8_t> &out)
{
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
