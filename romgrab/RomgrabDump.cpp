/*
 * Prints the lines prepared from the command line, then, if a dump was asked for, reads a region
 * of controller memory into a buffer and writes it to a file. Touch delivery goes off once the
 * device is open, and each return after that goes through finish(), which turns it back on and
 * closes the handle. The file is not written until the read has succeeded.
 */
#include "romgrab_core/RomgrabDump.h"

#include "DumpFile.h"
#include "padlink.h"
#include "padlink_console/Console.h"
#include "padlink_ops/ReadRom.h"
#include "padlink_ops/StopSignals.h"

#include <vector>

namespace {

// Touch delivery on or off, with the configured delay first.
void switchDelivery(int handle, std::uint16_t delay, bool on)
{
    if (delay != 0)
        IO_Set85Timeout(delay);
    IO_ReportToOS(handle, on ? 1 : 0, 0);
}

int finish(int handle, const RomgrabSettings &s, int status)
{
    // Delivery is switched before the close, because the call needs the open handle.
    switchDelivery(handle, s.switchDelay, true);
    IO_CloseDevice(handle);
    return status;
}

} // namespace

int runRomgrabDump(const RomgrabSettings &s)
{
    // Rejected before the narrowing to 32 bits below, where 4294967297 would become 1.
    if (s.size < 1 || s.size > kRomgrabMaxSize)
        return -1;
    const int handle = IO_OpenDevice(0);
    if (handle == -1) {
        padconsole::out("Korvel touch controller driver not found.\n");
        padconsole::out("%s", padconsole::controllerNotFoundHint().c_str());
        return -1;
    }
    switchDelivery(handle, s.switchDelay, false);
    if (s.slave != kNoSlave)
        IO_SetChipIndex(s.slave);

    padconsole::out("Reading firmware info...\n");
    const std::uint32_t size = std::uint32_t(s.size);
    std::vector<std::uint8_t> buffer(size);
    std::uint32_t delivered = 0;
    const bool read = readRomToBuffer(handle, s.address, size, &delivered, buffer.data(), s.retryLimit, true);
    // Tested before the read result, so a stop is reported as a stop even when the read failed
    // too.
    if (padstop::stopSignal() != 0) {
        padconsole::out("Stopped by signal %d; nothing written.\n", padstop::stopSignal());
        return finish(handle, s, -1);
    }
    if (!read) {
        padconsole::out("Getting Rom Data Failed!\n");
        return finish(handle, s, -1);
    }
    padconsole::out("Getting Rom Data Successfully!\n");

    std::string error;
    switch (writeDumpFile(s.fileName, buffer.data(), buffer.size(), &error)) {
    case DumpFileResult::Written:
        padconsole::out("Successful writting!\n");
        return finish(handle, s, 0);
    case DumpFileResult::OpenFailed:
        padconsole::out("DEBUG: open fail\n");
        padconsole::out("Cannot create %s: %s.\n", s.fileName.c_str(), error.c_str());
        return finish(handle, s, -1);
    case DumpFileResult::WriteFailed:
        break;
    }
    padconsole::out("Writing %s failed (%s): no file written.\n", s.fileName.c_str(), error.c_str());
    return finish(handle, s, -1);
}

int runRomgrab(const RomgrabCommand &command)
{
    for (std::size_t i = 0; i < command.lines.size(); ++i) {
        if (i == command.firstPassLines)
            IO_SetVerbose(command.settings.verbose);
        padconsole::out("%s", command.lines[i].c_str());
    }
    for (const std::string &e : command.errors)
        padconsole::err("%s", e.c_str());
    // Without second-pass lines the loop never reaches that index, so verbosity is set here.
    if (command.firstPassLines >= command.lines.size())
        IO_SetVerbose(command.settings.verbose);
    switch (command.action) {
    case RomgrabAction::Exit:
        return 0;
    case RomgrabAction::Refuse:
        return command.exitStatus;
    case RomgrabAction::Dump:
        break;
    }
    return runRomgrabDump(command.settings);
}
