/*
 * Takes the parameter block out of up to five image files and puts each into its chip, the first
 * into the master and the others into the slaves. runRomwrite goes through its checks in a fixed
 * order: options, image files, the writer lock, the open controller, paused touch delivery, and
 * the blocks the chips hold now. Only when these pass does it call updateParamBlocks, which
 * reports back through callbacks that print one line per image. The returned result then decides
 * the closing messages and the exit status, 0 or -1.
 */
#include "romwrite_core/RomWriter.h"

#include "padlink_console/Console.h"
#include "fwimage/ControllerParams.h"
#include "fwimage/ImageLayout.h"
#include "fwimage/ImageNames.h"
#include "PadVersion.h"
#include "padlink_ops/StopSignals.h"
#include "fwimage/SuiteFields.h"
#include "padlink_update/ParamUpdate.h"
#include "padlink.h"
#include "padstore/ControllerLock.h"
#include "padstore/ParamBackup.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlockSize = fwimage::kParamBlockSize;
using Block = std::array<std::uint8_t, kBlockSize>;

// How long /j waits for the controller to answer again.
constexpr unsigned kBackWithinMs = 30000;

std::string chipName(unsigned short chip)
{
    return chip == PADLINK_CHIP_MASTER ? std::string("master") : "slave " + std::to_string(chip);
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
        // pread may hand over fewer bytes than asked, so the loop goes on where the last call
        // ended: after 1000 bytes the next call asks for the other 3096 at 0xC000 + 1000. A call
        // broken off by a signal is repeated.
        std::size_t done = 0;
        while (done < kBlockSize) {
            const ssize_t n = ::pread(fd, out.data() + done, kBlockSize - done, off_t(fwimage::kParamBlock + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = path + ": the image cannot be read: " + std::strerror(errno) + ".\n";
                break;
            }
            // Zero is the end of the file: the image ends before or inside the block.
            if (n == 0) {
                why = path + ": the image is too short to hold the parameter block (0xC000-0xCFFF).\n";
                break;
            }
            done += std::size_t(n);
        }
    }
    ::close(fd);
    // The failure text was built before close, which may change errno. After a failure out may be
    // partly filled, so the caller must not use it.
    return why;
}

} // namespace

std::string romwriteResultLine(const ImageResult &r)
{
    const std::string head = r.image + " -> " + chipName(r.chip) + ": ";
    // Two things are told apart: writeReported is what the write itself said, the outcome is what
    // reading back showed. A write that reported success while the old block is still there gives
    // "written, but not verified; the controller keeps its old parameter block".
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

ParamUpdatePolicy romwriteUpdatePolicy(const RomwriteOptions &options)
{
    ParamUpdatePolicy p;
    p.program = "romwrite";
    p.what = "romwrite";
    for (const std::string &image : options.images)
        p.what += " " + image;
    p.maker = padstore::backupMakerFromEnvironment("romwrite");
    p.note = "before " + p.what;
    p.reset = options.reset;
    p.waitUntilBack = options.waitBack;
    p.backWithinMs = kBackWithinMs;
    p.stopRequested = [] { return padstop::stopSignal() != 0; };
    return p;
}

int runRomwrite(const RomwriteOptions &options)
{
    // Version and help win over everything else on the line, so images named beside them are not
    // touched.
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
    // Checked before a file is opened. It also keeps the positions passed to romwriteChipFor
    // within 0 to 4.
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

    // Opened only once the lock is held, so a second romwrite run is turned away before it gets to
    // the controller.
    const int handle = IO_OpenDevice(0);
    if (handle == -1) {
        padconsole::out("No controller found; nothing written.\n");
        padconsole::out("%s", padconsole::controllerNotFoundHint().c_str());
        return -1;
    }

    ParamUpdateResult update;
    {
        // Owns the pause for this block: nothing here closes the handle, and the early returns
        // below rely on the destructor of pause to resume delivery and release it.
        DeliveryPause pause(handle);
        if (!pause.stopped()) {
            padconsole::out("The controller did not stop delivering touches; nothing written.\n");
            return -1;
        }
        // Each chip's block as it is: compared with its image, kept as a
        // backup, and to tell afterwards what the chip holds.
        const std::size_t n = options.images.size();
        // Starts as zeros, so an entry means something only if its read succeeded. A failed read
        // clears ready, and the comparison below is then skipped.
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
                // Counts the bytes that differ outside the fields named in the message. An image
                // that only has another threshold gives 0 and passes.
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
        bool anyChange = false;
        // One differing chip is enough to go on; updateParamBlocks then skips the equal ones and
        // reports them as Unchanged.
        for (std::size_t i = 0; i < n; ++i)
            anyChange = anyChange || blocks[i] != current[i];
        if (ready && !anyChange) {
            for (std::size_t i = 0; i < n; ++i)
                padconsole::out("%s -> %s: already holds this parameter block; not written\n",
                                options.images[i].c_str(), chipName(romwriteChipFor(i)).c_str());
            // Reading left the last chip selected, slave 5 with two images, so the master is
            // selected again before delivery resumes.
            IO_SetChipIndex(PADLINK_CHIP_MASTER);
            // Resumed by hand rather than left to the destructor, because a failure here must be
            // printed and turn the status into -1.
            if (!pause.resume()) {
                padconsole::out("The controller did not resume delivering touches.\n");
                return -1;
            }
            if (options.reset)
                padconsole::out("Nothing written, so the controller is not reset.\n");
            return 0;
        }
        if (!ready) {
            IO_SetChipIndex(PADLINK_CHIP_MASTER);
            padconsole::out("Nothing written.\n");
            return -1;
        }
        // Each image's block goes in as a filled optional at the same index as its current block,
        // so position i means the same chip in both lists.
        std::vector<std::optional<fwimage::ParamBlockBytes>> wanted(blocks.begin(), blocks.end());
        ParamUpdateEvents events;
        events.backupSaved = [](const std::string &path) { padconsole::out("backup: %s\n", path.c_str()); };
        // Index of the image whose line comes next. It only advances in chipDone, so the callback
        // has to come exactly once per image and in image order, skipped images included; a missed
        // call would put later results under the wrong name.
        std::size_t at = 0;
        events.chipDone = [&](const ChipUpdate &u) {
            const std::string &image = options.images[at++];
            const std::string head = image + " -> " + chipName(u.selector) + ": ";
            switch (u.skipped) {
            case ChipUpdate::Skipped::No:
                // The block write's progress ends its line first.
                padconsole::out("\n%s",
                                romwriteResultLine(ImageResult{image, u.selector, u.writeReported, u.outcome}).c_str());
                break;
            case ChipUpdate::Skipped::Unchanged:
                padconsole::out("%salready holds this parameter block; not written\n", head.c_str());
                break;
            case ChipUpdate::Skipped::AfterFailure:
                padconsole::out("%snot written (stopped after the failure above); keeps its old parameter block\n",
                                head.c_str());
                break;
            case ChipUpdate::Skipped::Stopped:
                padconsole::out("%snot written (stopped by signal %d)\n", head.c_str(), padstop::stopSignal());
                break;
            }
        };
        // The identity is built from the master's block as read before the write. The callbacks in
        // events hold references to at and options, so they must not be used after this block
        // ends.
        update = updateParamBlocks(pause, controllerIdentity(handle, current[0]), current, wanted,
                                   romwriteUpdatePolicy(options), events);
    }

    using Status = ParamUpdateResult::Status;
    using Reset = ParamUpdateResult::Reset;
    // Both failures come before the first chip is written, so the chips still hold their old
    // blocks.
    if (update.status == Status::BackupFailed || update.status == Status::RecordFailed) {
        padconsole::out(update.status == Status::BackupFailed
                            ? "The current parameter blocks could not be backed up (%s).\n"
                            : "The write could not be recorded (%s).\n",
                        update.failure.c_str());
        padconsole::out("Nothing written.\n");
        return -1;
    }
    // Every image written and verified, or held already.
    bool allGood = !update.stopped;
    // A chip counts as good when its write was verified or when it needed none. NewButFailed fails
    // the run although the block is there, and so does an image skipped after a failure or a
    // signal.
    for (const ChipUpdate &u : update.chips)
        allGood = allGood
            && (u.attempted ? u.outcome == BlockOutcome::Verified : u.skipped == ChipUpdate::Skipped::Unchanged);
    if (update.mixed)
        padconsole::out("The chips now hold different parameter blocks; `padctl restore %s` puts the old ones "
                        "back.\n",
                        update.backupPath.c_str());
    if (!update.resumeOk) {
        padconsole::out("The controller did not resume delivering touches.\n");
        allGood = false;
    }
    if (update.reset == Reset::Stopped) {
        padconsole::out("Controller not reset (stopped by signal %d).\n", padstop::stopSignal());
    } else if (update.reset == Reset::Done) {
        padconsole::out("Controller reset.\n");
    } else if (update.reset == Reset::NotTaken) {
        // Without a reset there is no return to wait for, so /j is not looked at.
        padconsole::out("The controller did not take the reset; it keeps running without one.\n");
        return -1;
    } else if (update.reset == Reset::AnswerLost) {
        padconsole::out("Controller reset (its answer was lost, but it dropped off the bus as a reset does).\n");
    }
    // A signal gives -1 even if each image was verified, and the result of the wait is not
    // reported then.
    if (padstop::stopSignal() != 0)
        return -1;
    if (options.waitBack) {
        if (update.back) {
            padconsole::out("Controller ready.\n");
        } else {
            // The 30 s are written out here and have to be changed together with kBackWithinMs.
            padconsole::out("The controller did not come back within 30 s.\n");
            allGood = false;
        }
    }
    return allGood ? 0 : -1;
}
