// The load sequence (find the controller, dump its images, read them) and
// the apply sequence (patch the images, hand them to the update tool, read
// the master image back).
#pragma once

#include "touchtune_core/ToolRunner.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

class DeviceRecord;

// What the sequences use from outside; tests replace parts of it.
struct SequenceHooks
{
    // Sleeps the given milliseconds; null: a real sleep.
    void (*sleepMs)(int ms) = nullptr;
    // Searches the controller (touchtune::searchIn over the backend the
    // program chose); null: nothing is searched and no controller is found.
    std::function<bool(std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type)> findController;
    // Runs a tool and waits for it; null: touchtune::runTool.
    touchtune::ToolResult (*runTool)(const QString &program, const QStringList &arguments) = nullptr;
    // Folder holding romgrab and romwrite when the current directory has no
    // AUXEXE copies; empty: the running program's folder.
    QString toolFolder;
};

// How long a newly found controller is given to settle before it is dumped.
constexpr int kSettleDelayMs = 1300;

namespace touchtune {

struct LoadResult
{
    // A controller was found.
    bool found = false;
    // Its images were dumped and read (the record holds fresh values).
    bool dumped = false;
    // The chip that could not be dumped ("M", "S0".."S3") and its image;
    // empty when none failed. The record is then not present.
    QString failedChip;
    QString failedImage;
    QString reason;
    // A write into the chips did not finish: what to tell the user (whether
    // the chips disagree), with the backup and the command that undoes it.
    // Empty when no write was left unfinished.
    QString chipsWarning;
    // The chip may have been read, but its image could not be written (a
    // folder in the way, a folder without room or rights).
    bool notWritten = false;

    bool failed() const { return !failedChip.isEmpty(); }
};

struct ApplyResult
{
    enum class Outcome
    {
        NotRun,      // no controller, or no images of this load to patch
        Unchanged,   // the chips already hold these values: nothing written
        PatchFailed, // an image could not be patched: nothing written
        Written,     // the update tool wrote and verified every image
        WriteFailed  // the update tool failed: what the chips hold is unknown
    };
    Outcome outcome = Outcome::NotRun;
    QString reason;
    // The store's copy of the chips' blocks that the update tool took before
    // it wrote; empty when it reported none.
    QString backup;

    bool reachedController() const { return outcome == Outcome::Written || outcome == Outcome::Unchanged; }
    // The chips may have changed (or been reset): load them again.
    bool needsReload() const { return outcome == Outcome::Written || outcome == Outcome::WriteFailed
                                      || outcome == Outcome::PatchFailed; }
};

struct RestoreResult
{
    // padctl put every chip's block back and verified it.
    bool restored = false;
    // What went wrong, as padctl said it; empty when restored.
    QString error;
};

// The image files of a product type, master first.
QStringList imageNames(int type);
// The dump tool's arguments for each chip of a product type, in order.
QList<QStringList> dumpCommands(int type);

LoadResult loadDeviceData(DeviceRecord &record, const SequenceHooks &hooks = SequenceHooks());
ApplyResult applyParameters(DeviceRecord &record, const SequenceHooks &hooks = SequenceHooks());
// Puts the parameter blocks of `backup` back into the chips with padctl's
// restore (which takes the controller lock, keeps a backup of what it
// replaces and verifies each chip). The images no longer match the chips
// afterwards, whatever the outcome: load them again.
RestoreResult restoreBackup(DeviceRecord &record, const QString &backup,
                            const SequenceHooks &hooks = SequenceHooks());

} // namespace touchtune
