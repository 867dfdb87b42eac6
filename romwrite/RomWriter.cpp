#include "RomWriter.h"

#include "Console.h"
#include "ControllerParams.h"
#include "ControllerSleep.h"
#include "ImageLayout.h"
#include "ImageNames.h"
#include "PadVersion.h"
#include "StopSignals.h"
#include "SuiteFields.h"
#include "padlink.h"
#include "padstore/ControllerLock.h"
#include "padstore/ParamBackup.h"
#include "padstore/WriteRecord.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlockSize = fwimage::kParamBlockSize;
using Block = std::array<std::uint8_t, kBlockSize>;

constexpr unsigned kResetWaitMs = 3000;
constexpr unsigned kReadyPollMs = 100;
constexpr unsigned kReadyPolls = 300; // 30 s
constexpr unsigned kGonePollMs = 20;
constexpr unsigned kGonePolls = 100; // 2 s

std::string chipName(unsigned short chip)
{
    return chip == PADLINK_CHIP_MASTER ? std::string("master") : "slave " + std::to_string(chip);
}

ImageResult writeImage(int handle, const std::string &image, unsigned short chip, const Block &old,
                       const Block &wanted)
{
    ImageResult r;
    r.image = image;
    r.chip = chip;
    const ChipWriteResult w = writeParamBlock(handle, chip, old.data(), wanted.data());
    padconsole::out("\n");
    r.writeReported = w.writeReported;
    r.outcome = w.outcome;
    return r;
}

// Saves the blocks the chips hold now; the path, or empty with *error.
std::string backUp(int handle, const RomwriteOptions &options, const std::vector<Block> &current, std::string *error)
{
    padstore::ParamBackup b;
    b.time = padstore::utcTimeText();
    std::uint16_t vendor = 0, product = 0;
    std::uint8_t type = 0, chips = 0;
    IO_GetIdentity(handle, &vendor, &product, &type, &chips);
    fwimage::ParamBlockBytes master{};
    std::copy(current[0].begin(), current[0].end(), master.begin());
    b.id = padstore::ControllerIdentity{type, chips, padstore::firmwareText(fwimage::firmwareVersionOfBlock(master))};
    b.maker = padstore::backupMakerFromEnvironment("romwrite");
    b.note = "before romwrite";
    for (std::size_t i = 0; i < current.size(); ++i) {
        b.blocks.push_back(padstore::ChipBlock{fwimage::chipName(int(i)), {current[i].begin(), current[i].end()}});
        b.note += " " + options.images[i];
    }
    padstore::BackupStore store = padstore::BackupStore::userDefault(error);
    if (store.dir().empty())
        return {};
    return store.save(b, error);
}

// What a path that is not a regular file is, for the message.
const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a regular file";
}

// Reads an image's parameter block. Only a regular file is read: a FIFO
// would block for ever and a device could be anything. Empty string on
// success, otherwise the line that says why not.
std::string readImageBlock(const std::string &path, Block &out)
{
    // Non-blocking, so opening a FIFO returns at once; fstat then tells.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return path + ": the image cannot be opened: " + std::strerror(errno) + ".\n";
    struct stat st;
    std::string why;
    if (::fstat(fd, &st) != 0) {
        why = path + ": the image cannot be opened: " + std::strerror(errno) + ".\n";
    } else if (!S_ISREG(st.st_mode)) {
        why = path + " is " + kindOf(st.st_mode) + ", not an image file.\n";
    } else {
        std::size_t done = 0;
        while (done < kBlockSize) {
            const ssize_t n = ::pread(fd, out.data() + done, kBlockSize - done, off_t(fwimage::kParamBlock + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = path + ": the image cannot be read: " + std::strerror(errno) + ".\n";
                break;
            }
            if (n == 0) {
                why = path + ": the image is too short to hold the parameter block (0xC000-0xCFFF).\n";
                break;
            }
            done += std::size_t(n);
        }
    }
    ::close(fd);
    return why;
}

// After a reset whose answer was lost: whether the handle opened before it
// stops working within the time a reset takes to begin (the controller
// dropped off the bus; it may be back already under a new handle).
bool handleDiesAfterReset(int handle)
{
    std::uint8_t buf[PADLINK_READ_CHUNK];
    for (unsigned i = 0; i < kGonePolls; ++i) {
        std::uint32_t count = 0;
        if (IO_ReadData(handle, kParamBlockReadAddress, buf, &count) != 0)
            return true;
        controller::sleepMs(kGonePollMs);
    }
    return false;
}

bool waitUntilBack()
{
    for (unsigned i = 0; i < kReadyPolls && padstop::stopSignal() == 0; ++i) {
        const int h = IO_OpenDevice(0);
        if (h != -1) {
            IO_CloseDevice(h);
            return true;
        }
        controller::sleepMs(kReadyPollMs);
    }
    return false;
}

} // namespace

std::string romwriteResultLine(const ImageResult &r)
{
    const std::string head = r.image + " -> " + chipName(r.chip) + ": ";
    const std::string failed = r.writeReported ? "written, but not verified" : "write FAILED";
    switch (r.outcome) {
    case BlockOutcome::Verified:
        return head + "written and verified\n";
    case BlockOutcome::NewButFailed:
        return head + "write FAILED, although the controller holds the new parameter block whole\n";
    case BlockOutcome::KeptOld:
        return head + failed + "; the controller keeps its old parameter block\n";
    case BlockOutcome::Neither:
        return head + failed + "; the parameter block read back matches neither the old nor the new one\n";
    case BlockOutcome::Unknown:
        return head + failed + "; the parameter block could not be read back\n";
    case BlockOutcome::NotWritten:
        break;
    }
    return head + "not written; the current parameter block could not be read\n";
}

int runRomwrite(const RomwriteOptions &options)
{
    if (options.version) {
        padconsole::out("romwrite %s\n", PAD_VERSION_STRING);
        return 0;
    }
    if (options.help) {
        for (const std::string &l : romwriteUsage())
            padconsole::out("%s", l.c_str());
        return 0;
    }
    if (options.images.empty()) {
        for (const std::string &l : romwriteUsage())
            padconsole::out("%s", l.c_str());
        return -1;
    }
    if (options.images.size() > kRomwriteMaxImages) {
        padconsole::out("At most %zu images (the master and four slaves) can be written; nothing written.\n",
                        kRomwriteMaxImages);
        return -1;
    }

    // Every image is read before anything is written, so a bad one stops
    // the run while the controller is untouched.
    std::vector<Block> blocks(options.images.size());
    bool allReadable = true;
    for (std::size_t i = 0; i < options.images.size(); ++i) {
        const std::string why = readImageBlock(options.images[i], blocks[i]);
        if (!why.empty()) {
            padconsole::out("%s", why.c_str());
            allReadable = false;
        }
    }
    if (!allReadable) {
        padconsole::out("Nothing written.\n");
        return -1;
    }

    // One writer at a time: the blocks read below stay the chips' until
    // this run ends.
    padstore::ControllerLock lock;
    {
        std::string why;
        if (!lock.acquire("romwrite", &why)) {
            padconsole::out("%s; nothing written.\n", why.c_str());
            return -1;
        }
    }

    const int handle = IO_OpenDevice(0);
    if (handle == -1) {
        padconsole::out("No controller found; nothing written.\n");
        padconsole::out("%s", padconsole::controllerNotFoundHint().c_str());
        return -1;
    }

    bool allGood = true;
    int resetAnswer = 0;
    bool resetSeen = false; // the answer was lost, yet the controller went through a reset
    std::string backup;
    {
        DeliveryPause pause(handle);
        if (!pause.stopped()) {
            padconsole::out("The controller did not stop delivering touches; nothing written.\n");
            return -1;
        }
        // Each chip's block as it is: compared with its image, kept as a
        // backup, and to tell afterwards what the chip holds.
        const std::size_t n = options.images.size();
        std::vector<Block> current(n);
        bool ready = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (!readParamBlock(handle, romwriteChipFor(i), current[i].data())) {
                padconsole::out("%s -> %s: the current parameter block could not be read.\n",
                                options.images[i].c_str(), chipName(romwriteChipFor(i)).c_str());
                ready = false;
            }
        }
        if (ready && !options.force) {
            for (std::size_t i = 0; i < n; ++i) {
                const fwimage::BlockDifference d = fwimage::foreignDifferences(current[i].data(), blocks[i].data());
                if (d.count == 0)
                    continue;
                padconsole::out("%s -> %s: refused, not this chip's parameter block: %zu byte%s differ%s outside the "
                                "threshold, option set, orientation flags and calibration block, the first at "
                                "0x%04X.\n",
                                options.images[i].c_str(), chipName(romwriteChipFor(i)).c_str(), d.count,
                                d.count == 1 ? "" : "s", d.count == 1 ? "s" : "", unsigned(d.firstOffset));
                ready = false;
            }
            if (!ready)
                padconsole::out("Use /f to write such an image anyway.\n");
        }
        // A chip that holds its image's block already is not committed
        // again (no flash wear, no backup for nothing).
        std::vector<bool> changed(n);
        bool anyChange = false;
        for (std::size_t i = 0; i < n; ++i) {
            changed[i] = blocks[i] != current[i];
            anyChange = anyChange || changed[i];
        }
        if (ready && !anyChange) {
            for (std::size_t i = 0; i < n; ++i)
                padconsole::out("%s -> %s: already holds this parameter block; not written\n",
                                options.images[i].c_str(), chipName(romwriteChipFor(i)).c_str());
            IO_SetChipIndex(PADLINK_CHIP_MASTER);
            if (!pause.resume()) {
                padconsole::out("The controller did not resume delivering touches.\n");
                return -1;
            }
            if (options.reset)
                padconsole::out("Nothing written, so the controller is not reset.\n");
            return 0;
        }
        padstore::WriteRecordFile record = padstore::WriteRecordFile::userDefault(nullptr);
        if (ready) {
            std::string error;
            backup = backUp(handle, options, current, &error);
            if (backup.empty()) {
                padconsole::out("The current parameter blocks could not be backed up (%s).\n", error.c_str());
                ready = false;
            }
        }
        if (ready) {
            padconsole::out("backup: %s\n", backup.c_str());
            // Written before the first byte goes out, removed once every
            // chip holds its image: a run killed in between is found later.
            padstore::WriteRecord what;
            what.program = "romwrite";
            what.what = "romwrite";
            for (const std::string &image : options.images)
                what.what += " " + image;
            what.backup = backup;
            std::string error;
            if (!record.begin(what, &error)) {
                padconsole::out("The write could not be recorded (%s).\n", error.c_str());
                ready = false;
            }
        }
        if (!ready) {
            IO_SetChipIndex(PADLINK_CHIP_MASTER);
            padconsole::out("Nothing written.\n");
            return -1;
        }
        std::size_t stoppedAt = n;
        bool anyMoved = false; // a chip holds something other than its old block
        for (std::size_t i = 0; i < n; ++i) {
            // A stop signal lets the image in hand finish and be verified,
            // and leaves the rest alone.
            if (padstop::stopSignal() != 0) {
                for (std::size_t j = i; j < n; ++j)
                    padconsole::out("%s -> %s: not written (stopped by signal %d)\n",
                                    options.images[j].c_str(), chipName(romwriteChipFor(j)).c_str(),
                                    padstop::stopSignal());
                allGood = false;
                stoppedAt = i;
                break;
            }
            if (!changed[i]) {
                padconsole::out("%s -> %s: already holds this parameter block; not written\n",
                                options.images[i].c_str(), chipName(romwriteChipFor(i)).c_str());
                continue;
            }
            const ImageResult r = writeImage(handle, options.images[i], romwriteChipFor(i), current[i], blocks[i]);
            anyMoved = anyMoved || r.outcome != BlockOutcome::KeptOld;
            padconsole::out("%s", romwriteResultLine(r).c_str());
            if (r.outcome == BlockOutcome::Verified)
                continue;
            allGood = false;
            // As padctl does: the first chip that does not take its block
            // stops the run, the chips after it keep theirs.
            if (r.outcome != BlockOutcome::NewButFailed) {
                for (std::size_t j = i + 1; j < n; ++j)
                    padconsole::out("%s -> %s: not written (stopped after the failure above); keeps its old "
                                    "parameter block\n",
                                    options.images[j].c_str(), chipName(romwriteChipFor(j)).c_str());
                stoppedAt = i;
                break;
            }
        }
        IO_SetChipIndex(PADLINK_CHIP_MASTER);
        if (stoppedAt < n && anyMoved)
            padconsole::out("The chips now hold different parameter blocks; `padctl restore %s` puts the old ones "
                            "back.\n",
                            backup.c_str());
        if (stoppedAt == n || !anyMoved)
            record.end(); // every chip holds its image's block, or every one its old one
        if (!pause.resume()) {
            padconsole::out("The controller did not resume delivering touches.\n");
            allGood = false;
        }
        if (options.reset && padstop::stopSignal() == 0) {
            resetAnswer = IO_Reset(handle);
            if (resetAnswer != 0)
                resetSeen = handleDiesAfterReset(handle);
        }
    }

    if (options.reset && padstop::stopSignal() != 0) {
        padconsole::out("Controller not reset (stopped by signal %d).\n", padstop::stopSignal());
    } else if (options.reset && resetAnswer == 0) {
        controller::sleepMs(kResetWaitMs);
        padconsole::out("Controller reset.\n");
    } else if (options.reset) {
        // The answer may be lost while the controller resets: the handle
        // dying with the controller dropping off is the reset as well.
        if (!resetSeen) {
            padconsole::out("The controller did not take the reset; it keeps running without one.\n");
            return -1;
        }
        padconsole::out("Controller reset (its answer was lost, but it dropped off the bus as a reset does).\n");
        controller::sleepMs(kResetWaitMs);
    }
    if (padstop::stopSignal() != 0)
        return -1;
    if (options.waitBack) {
        if (waitUntilBack()) {
            padconsole::out("Controller ready.\n");
        } else {
            padconsole::out("The controller did not come back within 30 s.\n");
            allGood = false;
        }
    }
    return allGood ? 0 : -1;
}
