#include "RomWriter.h"

#include "BlockWrite.h"
#include "Console.h"
#include "ControllerSleep.h"
#include "ImageLayout.h"
#include "PadVersion.h"
#include "ReadRom.h"
#include "StopSignals.h"
#include "padlink.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kBlockReadAddress = fwimage::kReadBase + fwimage::kParamBlock;
constexpr std::size_t kBlockSize = fwimage::kParamBlockSize;
using Block = std::array<std::uint8_t, kBlockSize>;

constexpr unsigned kResetWaitMs = 3000;
constexpr unsigned kReadyPollMs = 100;
constexpr unsigned kReadyPolls = 300; // 30 s

std::string chipName(unsigned short chip)
{
    return chip == PADLINK_CHIP_MASTER ? std::string("master") : "slave " + std::to_string(chip);
}

// Stops touch delivery for its lifetime; resumes and releases the handle on
// every way out.
class DeliveryPause
{
public:
    explicit DeliveryPause(int handle) : m_handle(handle), m_stopped(IO_ReportToOS(handle, 0, 0)) {}
    ~DeliveryPause() { close(); }
    DeliveryPause(const DeliveryPause &) = delete;
    DeliveryPause &operator=(const DeliveryPause &) = delete;

    bool stopped() const { return m_stopped; }
    // Resumes delivery; true when the controller took it.
    bool resume()
    {
        if (m_resumed)
            return m_resumeOk;
        m_resumed = true;
        m_resumeOk = IO_ReportToOS(m_handle, 1, 0);
        return m_resumeOk;
    }
    // Resumes if not yet done and releases the handle, once.
    void close()
    {
        if (m_closed)
            return;
        resume();
        IO_CloseDevice(m_handle);
        m_closed = true;
    }
    int handle() const { return m_handle; }

private:
    int m_handle;
    bool m_stopped;
    bool m_resumed = false;
    bool m_resumeOk = false;
    bool m_closed = false;
};

bool readBlock(int handle, Block &out)
{
    std::uint32_t got = 0;
    return readRomToBuffer(handle, kBlockReadAddress, kBlockSize, &got, out.data(), 3);
}

ImageResult writeImage(int handle, const std::string &image, unsigned short chip, const Block &wanted)
{
    ImageResult r;
    r.image = image;
    r.chip = chip;
    IO_SetChipIndex(chip);

    // The block as it was, to tell afterwards what the chip holds.
    Block old{};
    if (!readBlock(handle, old)) {
        r.outcome = BlockOutcome::NotWritten;
        return r;
    }
    r.writeReported =
        Sub_BlockWriteMemBuffToTern(handle, fwimage::kParamBlock, wanted.data(), kBlockSize, true, true);
    padconsole::out("\n");

    Block now{};
    if (!readBlock(handle, now))
        r.outcome = BlockOutcome::Unknown;
    else if (now == wanted)
        r.outcome = r.writeReported ? BlockOutcome::Verified : BlockOutcome::NewButFailed;
    else if (now == old)
        r.outcome = BlockOutcome::KeptOld;
    else
        r.outcome = BlockOutcome::Neither;
    return r;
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

    const int handle = IO_OpenDevice(0);
    if (handle == -1) {
        padconsole::out("No controller found; nothing written.\n");
        padconsole::out("%s", padconsole::controllerNotFoundHint().c_str());
        return -1;
    }

    bool allGood = true;
    bool resetTaken = false;
    {
        DeliveryPause pause(handle);
        if (!pause.stopped()) {
            padconsole::out("The controller did not stop delivering touches; nothing written.\n");
            return -1;
        }
        for (std::size_t i = 0; i < options.images.size(); ++i) {
            // A stop signal lets the image in hand finish and be verified,
            // and leaves the rest alone.
            if (padstop::stopSignal() != 0) {
                for (std::size_t j = i; j < options.images.size(); ++j)
                    padconsole::out("%s -> %s: not written (stopped by signal %d)\n", options.images[j].c_str(),
                                    chipName(romwriteChipFor(j)).c_str(), padstop::stopSignal());
                allGood = false;
                break;
            }
            const ImageResult r = writeImage(handle, options.images[i], romwriteChipFor(i), blocks[i]);
            padconsole::out("%s", romwriteResultLine(r).c_str());
            allGood = allGood && r.outcome == BlockOutcome::Verified;
        }
        IO_SetChipIndex(PADLINK_CHIP_MASTER);
        if (!pause.resume()) {
            padconsole::out("The controller did not resume delivering touches.\n");
            allGood = false;
        }
        if (options.reset && padstop::stopSignal() == 0) {
            resetTaken = IO_Reset(handle) == 0;
            controller::sleepMs(kResetWaitMs);
        }
    }

    if (resetTaken) {
        padconsole::out("Controller reset.\n");
    } else if (options.reset && padstop::stopSignal() != 0) {
        padconsole::out("Controller not reset (stopped by signal %d).\n", padstop::stopSignal());
    } else if (options.reset) {
        padconsole::out("The controller did not take the reset; it keeps running without one.\n");
        return -1;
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
