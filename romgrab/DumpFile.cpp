/*
 * Hands a dump to safefile::replaceFile and turns the outcome into a DumpFileResult, with the
 * errno text for the caller.
 */
#include "DumpFile.h"

#include "safefile/PendingFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

DumpFileResult writeDumpFile(const std::string &path, const std::uint8_t *data, std::size_t size,
                             std::string *error)
{
    auto fail = [error](DumpFileResult r, int err) {
        if (error)
            *error = std::strerror(err);
        return r;
    };
    if (path.empty())
        return fail(DumpFileResult::OpenFailed, ENOENT);
    // An existing directory of that name is not a file we can replace.
    struct stat st;
    // stat follows symlinks, so a link to a directory is refused as well.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(DumpFileResult::OpenFailed, EISDIR);

    const safefile::Outcome r = safefile::replaceFile(path, data, size, 0666);
    if (r.ok())
        return DumpFileResult::Written;
    // Only a failure to create is OpenFailed; other failures are WriteFailed.
    return fail(r.failure == safefile::Failure::Create ? DumpFileResult::OpenFailed : DumpFileResult::WriteFailed,
                r.error);
}
