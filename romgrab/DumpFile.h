// Writing a dump so that a file is only there when it is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class DumpFileResult {
    Written,
    OpenFailed,  // the file could not be created
    WriteFailed  // created, but not all bytes reached the disk; nothing left behind
};

// Writes `size` bytes to a temporary file beside `path`, then renames it over
// `path`, so a failed write leaves any earlier file untouched and no partial
// file. `error` receives the system's reason on failure.
DumpFileResult writeDumpFile(const std::string &path, const std::uint8_t *data, std::size_t size,
                             std::string *error);
