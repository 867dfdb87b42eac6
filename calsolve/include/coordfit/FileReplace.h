// Replaces a file's contents so that readers see either the old file or the
// complete new one, never a truncated mix.
#pragma once

#include <string>

// Writes data to a temporary file beside path, flushes it to disk and renames
// it into place. On failure the old file stays, no temporary is left behind
// and error (if given) says why.
bool replaceFileContents(const std::string &path, const std::string &data, std::string *error);
