// Replacing a file so that a reader sees the old file or the whole new one,
// never a mix, and never writing through whatever a name points to.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace safefile {

// The step that failed; the system's errno is kept beside it.
enum class Failure {
    None,
    Create,  // no temporary file could be made in the folder (missing, read-only)
    Write,
    Sync,
    Close,
    Replace, // the rename over the name failed (a folder there, ...)
    Exists   // placeNew: the name is taken (by anything, a dangling link too)
};

struct Outcome
{
    Failure failure = Failure::None;
    int error = 0;         // errno of the failed step
    std::string temporary; // the temporary file's name, for messages
    bool ok() const { return failure == Failure::None; }
    // The system's text for `error`.
    std::string reason() const;
};

// A new file beside its final name: a temporary created exclusively under a
// unique hidden name (".<name>.XXXXXX", the name cut to 64 characters), so
// no planted file or link is ever opened. It takes its place only by place()
// or placeNew(), flushed to disk first; otherwise the destructor removes it.
class PendingFile
{
public:
    // `newMode` is the mode of a file new at `path` (the umask applies, as
    // for any new file); a plain file already there keeps its own mode.
    explicit PendingFile(std::string path, mode_t newMode = 0666);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // The temporary could not be made: the reason is in outcome().
    bool opened() const { return m_fd >= 0; }
    bool write(const void *data, std::size_t size);

    // Renames the file over `path`: a symlink there is replaced, never
    // followed. With `keepOpen` the descriptor stays open (take it with
    // release()). The folder is flushed too, so the rename survives a crash.
    Outcome place(bool keepOpen = false);
    // Links the file at `name` (in the same folder), never replacing
    // anything there. May be tried again with another name after Exists.
    Outcome placeNew(const std::string &name);

    // The descriptor kept open by place(true); the caller closes it.
    int release();
    const Outcome &outcome() const { return m_outcome; }

private:
    Outcome fail(Failure f, int error);
    bool finish(bool keepMode);

    std::string m_path;
    std::string m_folder;
    mode_t m_newMode;
    int m_fd = -1;
    bool m_synced = false;
    bool m_placed = false;
    Outcome m_outcome;
};

// `data` at `path` in one step (PendingFile, then place()). The mode has no
// default beside a byte count, so a text and a mode never pass for bytes.
Outcome replaceFile(const std::string &path, const std::string &data, mode_t newMode = 0666);
Outcome replaceFile(const std::string &path, const void *data, std::size_t size, mode_t newMode);

// `data` at `path`, which must not exist yet (checked atomically: a symlink
// at the name, dangling or not, refuses it too).
Outcome createFile(const std::string &path, const std::string &data, mode_t newMode = 0666);

} // namespace safefile
