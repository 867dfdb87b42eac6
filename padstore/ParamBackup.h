// A copy of the controller's parameter blocks (4096 bytes per chip from
// firmware offset 0xC000), taken before anything writes them, so every
// write can be undone. The format is in padstore/README.md.
#pragma once

#include "ControllerIdentity.h"
#include "fwimage/ControllerParams.h"
#include "fwimage/ImageLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace padstore {

// One chip's parameter block, as the image layout has it.
constexpr std::size_t kBackupBlockSize = fwimage::kParamBlockSize;

struct ChipBlock {
    std::string chip;                 // "M", "S0" .. "S3"
    std::vector<std::uint8_t> bytes;  // kBackupBlockSize bytes
};

struct ParamBackup {
    std::string time;                 // UTC, "2026-12-16T12:00:00Z"
    ControllerIdentity id;
    std::string note;                 // one line: what the copy was taken before
    std::string maker;                // the program it was taken for (kBackupMakers); empty: not recorded
    std::vector<ChipBlock> blocks;    // one per chip saved, in controller order

    const ChipBlock *find(const std::string &chip) const;
};

// The programs a backup is taken for. romwrite takes the backups of the
// updates touchtune hands it: touchtune names itself in kBackupMakerVariable
// for it.
constexpr const char *kBackupMakers[] = {"padctl", "romwrite", "touchtune"};
constexpr const char *kBackupMakerVariable = "PADSUITE_BACKUP_MAKER";
// `fallback`, or the maker the environment names when it is one of
// kBackupMakers (anything else there is ignored).
std::string backupMakerFromEnvironment(const std::string &fallback);
// The maker as a listing shows it: "unknown" when not recorded.
std::string makerText(const ParamBackup &b);

// A backup of the chips' blocks as they are now (master first, named
// "M", "S0".."S3"), stamped with the current time.
ParamBackup backupOf(const ControllerIdentity &id, const std::string &maker, const std::string &note,
                     const std::vector<fwimage::ParamBlockBytes> &blocks);

// The file's text, checksum line included. Refuses (empty, *error) a
// backup that would not read back: no blocks, a block of the wrong size,
// a repeated or malformed chip name, a multi-line note.
std::string formatBackup(const ParamBackup &b, std::string *error);
// Checks the checksum first: a damaged file is refused as a whole.
bool parseBackup(const std::string &text, ParamBackup &out, std::string *error);
bool readBackupFile(const std::string &path, ParamBackup &out, std::string *error);
// The largest file read as a backup: five chips' blocks take about 42 KB.
constexpr std::size_t kMaxBackupFile = 1024 * 1024;

// The current UTC time as a backup's time field holds it (2026-12-16T12:00:00Z).
std::string utcTimeText();
// Writes through a temporary file and a rename; an existing file is
// replaced only when replace is set.
bool writeBackupFile(const std::string &path, const ParamBackup &b, bool replace, std::string *error);

} // namespace padstore
