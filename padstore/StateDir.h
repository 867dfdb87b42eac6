// The per-user folder where the suite keeps what must survive a run:
// $XDG_STATE_HOME/padsuite/<sub>, or ~/.local/state/padsuite/<sub>.
#pragma once

#include <string>

namespace padstore {

// Returns the folder, creating each missing level with mode 0700. The
// suite's own levels (padsuite and <sub>) must be real folders of this
// user that nobody else can write to: a symlink, a file or a folder of
// another user there is refused (empty result, *error says why), since
// backups written into it could be swapped or read by someone else.
// sub is one plain name ("backups", "calibrations").
std::string stateDir(const std::string& sub, std::string* error);

// The same folder when it exists already (checked the same way); empty
// without creating anything when it does not. For readers that must not
// write.
std::string existingStateDir(const std::string& sub, std::string* error);

} // namespace padstore
