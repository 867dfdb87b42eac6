#include "RomWriter.h"

#include "Console.h"
#include "ControllerSleep.h"
#include "ImageFile.h"
#include "ImageLayout.h"
#include "PadVersion.h"
#include "ControllerParams.h"
#include "ImageNames.h"
#include "SuiteFields.h"
#include "padlink.h"
#include "padstore/ParamBackup.h"

#include <array>
#include <ctime>

namespace {

constexpr std::size_t kBlockSize = fwimage::kParamBlockSize;
using Block = std::array<std::uint8_t, kBlockSize>;

constexpr unsigned kResetWaitMs = 3000;
constexpr unsigned kReadyPollMs = 100;
constexpr unsigned kReadyPolls = 300; // 30 s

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

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Saves the blocks the chips hold now; the path, or empty with *error.
std::string backUp(int handle, const RomwriteOptions &options, const std::vector<Block> &current, std::string *error)
{
    padstore::ParamBackup b;
    b.time = utcNow();
    std::uint16_t vendor = 0, product = 0;
    std::uint8_t type = 0, chips = 0;
    IO_GetIdentity(handle, &vendor, &product, &type, &chips);
    fwimage::ParamBlockBytes master{};
    std::copy(current[0].begin(), current[0].end(), master.begin());
    b.id = padstore::ControllerIdentity{type, chips, padstore::firmwareText(fwimage::firmwareVersionOfBlock(master))};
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
        std::string backup;
        if (ready) {
            std::string error;
            backup = backUp(handle, options, current, &error);
            if (backup.empty()) {
                padconsole::out("The current parameter blocks could not be backed up (%s).\n", error.c_str());
                ready = false;
            }
        }
        if (!ready) {
            IO_SetChipIndex(PADLINK_CHIP_MASTER);
            padconsole::out("Nothing written.\n");
            return -1;
        }
        padconsole::out("backup: %s\n", backup.c_str());
        for (std::size_t i = 0; i < n; ++i) {
            const ImageResult r =
                writeImage(handle, options.images[i], romwriteChipFor(i), current[i], blocks[i]);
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
