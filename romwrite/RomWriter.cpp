#include "RomWriter.h"

#include "BlockWrite.h"
#include "Console.h"
#include "ControllerSleep.h"
#include "ImageFile.h"
#include "ImageLayout.h"
#include "PadVersion.h"
#include "ReadRom.h"
#include "padlink.h"

#include <array>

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

bool waitUntilBack()
{
    for (unsigned i = 0; i < kReadyPolls; ++i) {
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
        const std::string &path = options.images[i];
        switch (fwimage::readBytesAt(path, fwimage::kParamBlock, blocks[i].data(), kBlockSize)) {
        case fwimage::ReadAtStatus::Ok:
            break;
        case fwimage::ReadAtStatus::OpenFailed:
            padconsole::out("%s: the image cannot be opened.\n", path.c_str());
            allReadable = false;
            break;
        case fwimage::ReadAtStatus::Short:
            padconsole::out("%s: the image is too short to hold the parameter block (0xC000-0xCFFF).\n",
                            path.c_str());
            allReadable = false;
            break;
        }
    }
    if (!allReadable) {
        padconsole::out("Nothing written.\n");
        return -1;
    }

    const int handle = IO_OpenDevice(0);
    if (handle == -1) {
        padconsole::out("No controller found; nothing written.\n");
        return -1;
    }

    bool allGood = true;
    {
        DeliveryPause pause(handle);
        if (!pause.stopped()) {
            padconsole::out("The controller did not stop delivering touches; nothing written.\n");
            return -1;
        }
        for (std::size_t i = 0; i < options.images.size(); ++i) {
            const ImageResult r = writeImage(handle, options.images[i], romwriteChipFor(i), blocks[i]);
            padconsole::out("%s", romwriteResultLine(r).c_str());
            allGood = allGood && r.outcome == BlockOutcome::Verified;
        }
        IO_SetChipIndex(PADLINK_CHIP_MASTER);
        if (!pause.resume()) {
            padconsole::out("The controller did not resume delivering touches.\n");
            allGood = false;
        }
        if (options.reset) {
            IO_Reset(handle);
            controller::sleepMs(kResetWaitMs);
        }
    }

    if (options.reset)
        padconsole::out("Controller reset.\n");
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
