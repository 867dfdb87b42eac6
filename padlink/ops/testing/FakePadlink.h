// A scripted stand-in for libpadlink, linked into unit tests instead of the
// real library. It keeps one memory image per chip, stages ROM writes and
// commits them whole on finish, records every call in order and lets a test
// script failures. Its reads and ROM writes follow the emulator's rules
// (tests/tst_fakepadlink.cpp checks that they agree).
#pragma once

#include "requests.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakepad {

struct Fake
{
    // Every call, in order: "Open", "Close 7", "ReportToOS 7 0", "SetChip 5",
    // "Read A000C000", "Unit", "Info 7 C000 79 1", "Data 7 52 0", "Finish 7",
    // "WaitReady 7", "Reset 7", "CmdWrite 7", "CmdRead 7", "Verbose 1",
    // "Set85 20", plus anything the test appends (sleeps).
    std::vector<std::string> log;
    bool logReads = true;

    int handle = 7;                 // what IO_OpenDevice returns; -1: none
    std::function<int()> openHook;  // overrides `handle` when set
    int openHandles = 0;            // opened and not yet closed
    bool reportResult = true;       // IO_ReportToOS
    std::function<bool(std::uint8_t on)> reportHook;

    // Memory: chip index -> 64 KiB image; 0xFFFF is the master.
    std::map<std::uint16_t, std::vector<std::uint8_t>> chips;
    std::uint16_t chip = 0xFFFF;
    std::uint32_t readChunk = padproto::kReadChunk; // bytes per successful read
    int failReads = 0;              // fail the next N reads
    // IO_ReadDataLength's length and following of its last call.
    std::uint32_t lastReadLength = 0;
    std::uint32_t lastReadFollowing = 0;
    // Overrides the memory model when set.
    std::function<int(std::uint32_t address, std::uint8_t *buf, std::uint32_t *count)> readHook;

    std::uint32_t unitSize = padproto::kDefaultWriteUnit;
    std::uint8_t blockSize = padproto::kDefaultWriteBlock;
    std::function<int(std::uint32_t offset, std::uint16_t blocks, std::uint8_t flag)> infoHook;
    std::function<int(std::uint16_t index, std::uint8_t length)> dataHook;
    std::function<int()> finishHook;
    std::function<int()> waitReadyHook;
    std::vector<std::uint8_t> blockLengths; // length of every IO_RomWriteData

    int resetResult = 0;            // IO_Reset
    // Whether a reset takes the controller off the bus, as the emulator's
    // does: reads on the handles opened before it fail until the next open.
    // Unset: when IO_Reset answers 0.
    std::optional<bool> resetDrops;
    bool dropped = false;

    bool cmdWriteResult = true;
    bool cmdReadResult = true;
    std::array<std::uint8_t, 64> lastCommand{};
    std::array<std::uint8_t, 64> response{};
    int commandsSent = 0;

    std::uint16_t verbose = 0;

    std::vector<std::uint8_t> &memory(std::uint16_t chipIndex);
    // Calls whose log line starts with `prefix`.
    int count(const std::string &prefix) const;

    // Staged ROM write (committed on finish).
    std::uint16_t pendingChip = 0xFFFF;
    std::uint32_t pendingOffset = 0;
    std::uint16_t pendingBlocks = 0;
    std::uint16_t nextIndex = 0;
    bool pendingValid = false;
    std::vector<std::uint8_t> staged;
};

// The one fake, reset to defaults by reset().
Fake &fake();
void reset();

} // namespace fakepad
