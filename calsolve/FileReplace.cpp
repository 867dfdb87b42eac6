/*
 * Passes the whole replacement to safefile::replaceFile and turns a failed outcome into one line
 * of text: the step that failed, the file concerned and the reason.
 */
#include "coordfit/FileReplace.h"

#include "safefile/PendingFile.h"

bool replaceFileContents(const std::string &path, const std::string &data, std::string *error)
{
    const safefile::Outcome r = safefile::replaceFile(path, data);
    if (r.ok())
        return true;
    // error may be null; the false return is then the only sign of failure.
    if (error) {
        switch (r.failure) {
        case safefile::Failure::Create:
            *error = "cannot create a temporary file beside " + path;
            break;
        case safefile::Failure::Sync:
            *error = "cannot flush " + r.temporary;
            break;
        case safefile::Failure::Close:
            *error = "cannot close " + r.temporary;
            break;
        case safefile::Failure::Write:
            *error = "cannot write " + r.temporary;
            break;
        default:
            *error = "cannot replace " + path;
            break;
        }
        *error += ": " + r.reason();
    }
    return false;
}
