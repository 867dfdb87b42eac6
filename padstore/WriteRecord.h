// The record of a write into several chips, kept in the state folder while
// the write runs: what is being written and which backup undoes it. A run
// that is killed part-way leaves it behind, so the next padctl info or
// touchtune load can say that a write was interrupted and name the backup.
//
// $XDG_STATE_HOME/padsuite/writes/controller-<key>.write, one per
// controller (the key as the writer lock has it), key value lines:
//
//     padsuite-write 1
//     time 2026-12-16T12:00:00Z
//     program padctl
//     what padctl threshold 20
//     backup /home/u/.local/state/padsuite/backups/20261216T120000.123Z.padbak
#pragma once

#include <string>

namespace padstore {

struct WriteRecord
{
    std::string time;    // UTC, when the write began
    std::string program; // "padctl", "romwrite", "tapfit"
    std::string what;    // one line: the change, as a command ("padctl threshold 20")
    std::string backup;  // path of the backup taken before it
};

class WriteRecordFile
{
public:
    // The record of the controller the suite talks to.
    static WriteRecordFile userDefault(std::string *error);
    explicit WriteRecordFile(std::string path);

    const std::string &path() const { return m_path; }

    // Written (atomically) before the first byte goes to the controller.
    bool begin(WriteRecord r, std::string *error);
    // Removed when the write has ended as its run reports it.
    void end();
    // True when a record is there (a write is running or was interrupted).
    bool read(WriteRecord &out, std::string *error) const;

private:
    std::string m_path;
};

} // namespace padstore
