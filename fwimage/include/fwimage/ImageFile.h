// Image files on disk: bounded reads, option records, and patches that
// replace the file only once the patched copy is complete.
#pragma once

#include "fwimage/CalibrationBlock.h"
#include "fwimage/OptionSet.h"
#include "fwimage/ParamBlock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fwimage {

struct ImageReadResult
{
    bool opened = false;
    std::size_t bytesRead = 0;
    // The file filled the whole buffer: it may hold more than was read.
    bool sizeError = false;
};

// Reads the file from its start into `buffer`, never more than `capacity`
// bytes. Bytes past what was read keep their contents.
ImageReadResult readImageFile(const std::string &path, std::uint8_t *buffer, std::size_t capacity);

struct RecordRead
{
    OptionRecord bytes{};      // what was read, zero after it
    std::size_t bytesRead = 0;
    bool complete() const { return bytesRead == kOptionRecordSize; }
};

struct OptionRecordsRead
{
    bool opened = false;
    std::array<RecordRead, 3> records;
};

// Reads the three option records of an image file.
OptionRecordsRead readOptionRecordFile(const std::string &path);

enum class ReadAtStatus { Ok, OpenFailed, Short };

// Reads `count` bytes at `offset`; on Short, `out` is left untouched.
ReadAtStatus readBytesAt(const std::string &path, std::size_t offset, std::uint8_t *out,
                         std::size_t count);

enum class FileUpdateStatus {
    Ok,
    OpenFailed,    // missing, or not open for reading and writing
    ReadFailed,
    TooShort,      // the file does not reach the bytes to be written
    WriteFailed,   // the patched copy could not be written in full
    ReplaceFailed  // the patched copy could not take the file's place
};

// Writes the patch into an image file. The file is changed only as a whole:
// on any failure it keeps its contents and its length.
FileUpdateStatus patchImageFile(const std::string &path, const ImagePatch &patch, bool master);

// Writes the calibration block into an image file, keeping every other byte
// and the file's length; on any failure the file is left as it was.
FileUpdateStatus writeCalibrationBlockFile(const std::string &path,
                                           const CalibrationCoefficients &coefficients);

} // namespace fwimage
