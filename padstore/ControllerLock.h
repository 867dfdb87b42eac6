// One writer at a time per controller: padctl, romwrite, touchtune's apply
// (through romwrite) and tapfit take this lock around every sequence that
// writes into the controller. Reads never take it.
//
// The lock is flock() on a file in the user's private runtime folder
// ($XDG_RUNTIME_DIR/padsuite, else /tmp/padsuite-<uid>), so another
// user cannot take it from us, and the kernel releases it when the holder
// dies, however it dies. Within one process the lock nests: a routine
// that takes it inside a command holding it goes on. The holder writes its name and pid into the file,
// so a writer that is kept waiting can say who holds it.
#pragma once

#include <string>

namespace padstore {

class ControllerLock
{
public:
    // How long a second writer waits for the first before giving up.
    static constexpr int kWaitMs = 5000;

    ControllerLock() = default;
    ~ControllerLock();
    ControllerLock(const ControllerLock &) = delete;
    ControllerLock &operator=(const ControllerLock &) = delete;

    // Takes the lock of the controller the suite talks to (the emulator
    // socket PADLINK_EMULATOR names, else the USB controller), waiting at
    // most waitMs. `program` is what a waiting writer is told. False with
    // *error set ("padctl (pid 1234) is writing into the controller").
    bool acquire(const std::string &program, std::string *error, int waitMs = kWaitMs);
    // The running program's own name, for routines shared by several
    // programs: a waiting writer is told who really holds the lock.
    static std::string thisProgram();
    bool held() const { return m_held; }
    void release();

    // Whether another process holds the lock now, without waiting or
    // keeping it; *holder then says who.
    static bool heldElsewhere(std::string *holder);

    // Which controller: the one place that tells them apart.
    static std::string controllerKey();
    // The lock file's path for this controller; empty with *error when the
    // private folder cannot be had.
    static std::string lockPath(std::string *error);

private:
    bool m_held = false;
};

// $XDG_RUNTIME_DIR/padsuite when XDG_RUNTIME_DIR is an absolute folder of
// this user, else /tmp/padsuite-<uid>; created with mode 0700, refused
// when it is a symlink, another user's or open to others.
std::string runtimeDir(std::string *error);

} // namespace padstore
