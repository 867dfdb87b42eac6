// Writing files in the working directory without following a planted
// symlink: whatever a name points to is never truncated or written.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace safefile {

// Replaces `path` with `data` in one step (safefile::replaceFile; a new file
// gets mode 0644). A symlink at `path` is replaced by the file; what it
// pointed to stays as it was. On failure any old file stays, no temporary
// is left, and `error` says why.
bool replace(const QString &path, const QByteArray &data, QString *error = nullptr);

// Opens `file` on `path` for writing, created when missing with mode 0644,
// truncated unless `mode` holds Append. Refuses a symlink at the last
// component of the name, and anything but a plain file. False when it could
// not be opened. (The file is opened on a descriptor: its fileName() is
// empty afterwards.)
bool openNoFollow(QFile &file, const QString &path, QIODevice::OpenMode mode);

} // namespace safefile
