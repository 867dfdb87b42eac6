#include "touchtune_core/DeviceSequences.h"

#include "touchtune_core/DeviceRecord.h"
#include "fwimage/ImageFile.h"
#include "fwimage/ImageLayout.h"
#include "fwimage/ImageNames.h"
#include "touchtune_core/ImageOperations.h"
#include "touchtune_core/SiblingProgram.h"
#include "fwimage/ParamBlock.h"
#include "identity.h"
#include "padstore/ControllerLock.h"
#include "padstore/ParamBackup.h"
#include "padstore/WriteRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <sys/stat.h>

namespace touchtune {

namespace {

QString imageOf(int chip)
{
    return QString::fromStdString(fwimage::imageFileName(chip));
}

QString chipOf(int chip)
{
    return QString::fromStdString(fwimage::chipName(chip));
}

void realSleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

bool knownType(int type)
{
    return padproto::productOfType(type) != nullptr;
}

// A whole dump: a regular file of one image's size (not a link planted there).
bool isWholeImage(const QString &name, QString *why)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0) {
        *why = QStringLiteral("no file written");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("not a regular file");
        return false;
    }
    if (std::uint64_t(st.st_size) != fwimage::kImageSize) {
        *why = QStringLiteral("%1 bytes instead of %2").arg(qint64(st.st_size)).arg(fwimage::kImageSize);
        return false;
    }
    return true;
}

// What romgrab said when it read the chip but could not write the file: its
// line naming the cause, else the fixed one. Empty when it did not say so.
QString writeFailureOf(const QByteArray &output)
{
    if (!output.contains("DEBUG: open fail") && !output.contains("no file written"))
        return QString();
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("Cannot create ") || line.startsWith("Writing "))
            return QString::fromLocal8Bit(line.trimmed());
    return QStringLiteral("romgrab could not write it");
}

// Runs every dump of the product; stops at the first chip that fails.
bool dumpAll(int type, const SequenceHooks &hooks, LoadResult &result)
{
    const QString dumpTool = dumpToolPath(hooks.toolFolder);
    const auto run = hooks.runTool ? hooks.runTool : runTool;
    const QList<QStringList> commands = dumpCommands(type);
    // An older file must never pass for this dump, nor one of a bigger
    // panel stay beside a load that fails.
    for (int chip = 0; chip < padproto::chipCount(3); ++chip) {
        const QString image = imageOf(chip);
        if (QFile::exists(image) || QFileInfo(image).isSymLink())
            QFile::remove(image);
    }
    for (int chip = 0; chip < commands.size(); ++chip) {
        const QString image = imageOf(chip);
        const auto fail = [&](const QString &why, bool notWritten) {
            result.failedChip = chipOf(chip);
            result.failedImage = image;
            result.reason = why;
            result.notWritten = notWritten;
            return false;
        };
        // A folder of that name cannot be replaced: no dump could be kept.
        if (QFileInfo(image).isDir() && !QFileInfo(image).isSymLink())
            return fail(QStringLiteral("a folder is in the way"), true);
        const ToolResult tool = run(dumpTool, commands.at(chip));
        if (!tool.ok()) {
            const QString notWritten = writeFailureOf(tool.output);
            if (!notWritten.isEmpty())
                return fail(notWritten, true);
            return fail(QStringLiteral("romgrab ") + tool.describe(), false);
        }
        QString why;
        if (!isWholeImage(image, &why))
            return fail(QStringLiteral("romgrab wrote ") + why, false);
    }
    return true;
}

enum class Precheck { Ok, OpenFailed, Unpatchable };

// What the image holds now and what it would hold once patched; it is opened
// as patching opens it, so one that cannot be patched stops the apply first.
Precheck wouldChange(const DeviceRecord &record, const QString &image, bool master, bool *change)
{
    QFile f(image);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return Precheck::OpenFailed;
    const QByteArray before = f.readAll();
    QByteArray after = before;
    fwimage::ImagePatch patch;
    patch.thresholdBytes = record.thresholdBytes;
    patch.calibrationBlock = record.calibrationBlock;
    patch.activeSet = record.activeSet;
    patch.masterBytes = record.masterBytes;
    if (!fwimage::applyPatch(reinterpret_cast<std::uint8_t *>(after.data()), std::size_t(after.size()), patch, master))
        return Precheck::Unpatchable;
    *change = after != before;
    return Precheck::Ok;
}

// The record of a write that did not finish, with the dumped chips'
// thresholds: what the user must be told, or nothing.
QString chipsWarning(int type)
{
    QStringList values;
    bool agree = true;
    int first = -1;
    for (int chip = 0; chip < padproto::chipCount(type); ++chip) {
        std::uint8_t t = 0;
        if (fwimage::readBytesAt(QFile::encodeName(imageOf(chip)).toStdString(), fwimage::kThresholdOffsets[0], &t, 1)
            != fwimage::ReadAtStatus::Ok)
            continue;
        values << QStringLiteral("%1=%2").arg(chipOf(chip)).arg(t);
        if (first < 0)
            first = t;
        agree = agree && int(t) == first;
    }
    if (padstore::ControllerLock::heldElsewhere(nullptr))
        return QString(); // a write runs right now
    std::string why;
    padstore::WriteRecord rec;
    const bool interrupted = padstore::WriteRecordFile::userDefault(&why).read(rec, &why);
    // Chips that merely disagree are shown beside the threshold; a write
    // left unfinished is said in a box, with the way back.
    if (!interrupted)
        return QString();
    QStringList text;
    if (!agree)
        text << QStringLiteral("The chips of the controller disagree (threshold %1).").arg(values.join(QLatin1Char(' ')));
    if (interrupted)
        text << QStringLiteral("A write into the controller did not finish (%1).")
                    .arg(QString::fromStdString(rec.what.empty() ? rec.program : rec.what));
    if (!rec.backup.empty()) {
        const QString backup = QString::fromStdString(rec.backup);
        text << QStringLiteral("The backup taken before it: %1").arg(backup)
             << QStringLiteral("To put every chip back as it was, run: padctl restore %1").arg(backup);
    }
    return text.join(QLatin1Char('\n'));
}

} // namespace

QStringList imageNames(int type)
{
    QStringList names;
    for (int chip = 0; chip < padproto::chipCount(type); ++chip)
        names << imageOf(chip);
    return names;
}

QList<QStringList> dumpCommands(int type)
{
    QList<QStringList> commands;
    for (int chip = 0; chip < padproto::chipCount(type); ++chip) {
        if (chip == 0)
            commands << QStringList{imageOf(chip)};
        else
            commands << QStringList{QStringLiteral("/s%1").arg(padproto::chipIndex(chip)), imageOf(chip)};
    }
    return commands;
}

LoadResult loadDeviceData(DeviceRecord &record, const SequenceHooks &hooks)
{
    LoadResult result;
    if (!hooks.findController || !hooks.findController(padproto::kUsagePage, padproto::kUsage, record.type)) {
        record.type = 0;
        record.present = 0;
        record.imagesFresh = false;
        record.chipThresholds.clear();
        return result;
    }
    result.found = true;
    const int type = record.type.load();
    // Dumped again when newly found, and after an update (which resets the
    // chips and may have failed half-way).
    if (knownType(type) && (record.present == 0 || !record.imagesFresh)) {
        record.present = 0;
        record.imagesFresh = false;
        record.chipThresholds.clear();
        (hooks.sleepMs ? hooks.sleepMs : realSleep)(kSettleDelayMs);
        if (!dumpAll(type, hooks, result)) {
            record.writeLog((result.notWritten ? QStringLiteral("dump not written : %1 (%2)")
                                               : QStringLiteral("dump error : %1 (%2)"))
                                .arg(result.failedImage, result.reason));
            record.busy = 0;
            return result;
        }
        const QString master = imageOf(0);
        loadImage(record, master);
        parseImage(record);
        readOptionRecords(record, master);
        if (type >= 2) {
            // An option counts only when the master's record holds it too:
            // its master bytes come from that record.
            const auto masterValid = record.optionValid;
            readOptionRecords(record, imageOf(1));
            for (std::size_t i = 0; i < masterValid.size(); ++i)
                record.optionValid[i] = record.optionValid[i] && masterValid[i];
            readSlaveBytes(record, imageOf(1));
        }
        // Each chip's own threshold: a write that stopped half-way leaves
        // them different, and the master's alone would hide it.
        for (int chip = 0; chip < padproto::chipCount(type); ++chip) {
            const int t = readImageThreshold(record, imageOf(chip));
            if (t < 0) {
                record.chipThresholds.clear();
                break;
            }
            record.chipThresholds.push_back(std::uint8_t(t));
        }
        record.imagesFresh = true;
        result.dumped = true;
        result.chipsWarning = chipsWarning(type);
        if (!result.chipsWarning.isEmpty())
            record.writeLog(QStringLiteral("chips : ") + QString(result.chipsWarning).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    record.present = 1;
    record.busy = 0;
    return result;
}

ApplyResult applyParameters(DeviceRecord &record, const SequenceHooks &hooks)
{
    ApplyResult result;
    const int type = record.type.load();
    if (record.present == 0 || !knownType(type)) {
        result.reason = QStringLiteral("no controller");
        return result;
    }
    if (!record.imagesFresh) {
        // Only images this load dumped are ever written back.
        result.reason = QStringLiteral("no images of this load");
        record.writeLog(QStringLiteral("apply refused : the images are not this load's dumps"));
        return result;
    }
    const QStringList images = imageNames(type);
    bool anyChange = false;
    for (int chip = 0; chip < images.size(); ++chip) {
        bool change = false;
        const Precheck check = wouldChange(record, images.at(chip), chip == 0, &change);
        if (check != Precheck::Ok) {
            // Nothing is patched unless every image can be: a half-patched
            // set would be written as it is.
            result.outcome = ApplyResult::Outcome::PatchFailed;
            const bool opened = check == Precheck::Unpatchable;
            result.reason = images.at(chip) + (opened ? QStringLiteral(" is too short to patch")
                                                      : QStringLiteral(" cannot be opened for patching"));
            record.writeLog((opened ? QStringLiteral("size error : ") : QStringLiteral("fopen_s rb+ error : "))
                            + images.at(chip));
            record.imagesFresh = false;
            return result;
        }
        anyChange = anyChange || change;
    }
    if (!anyChange) {
        result.outcome = ApplyResult::Outcome::Unchanged;
        return result;
    }
    for (int chip = 0; chip < images.size(); ++chip) {
        if (!patchImage(record, images.at(chip), chip == 0)) {
            result.outcome = ApplyResult::Outcome::PatchFailed;
            result.reason = images.at(chip) + QStringLiteral(" cannot be patched");
            record.imagesFresh = false;
            return result;
        }
    }
    // From here on the images are no longer what the chips hold for sure:
    // the update resets the controller, and a failure may stop half-way.
    record.imagesFresh = false;
    record.chipThresholds.clear();
    const auto run = hooks.runTool ? hooks.runTool : runTool;
    // The backup romwrite takes before it writes is this window's.
    qputenv(padstore::kBackupMakerVariable, QByteArrayLiteral("touchtune"));
    const ToolResult tool =
        run(updateToolPath(hooks.toolFolder), QStringList(images) << QStringLiteral("/r") << QStringLiteral("/j"));
    // romwrite saves the chips' blocks before it writes; the way back goes
    // into the log.
    for (const QByteArray &line : tool.output.split('\n'))
        if (line.startsWith("backup: ")) {
            result.backup = QString::fromLocal8Bit(line.mid(8).trimmed());
            record.writeLog(QStringLiteral("backup : ") + result.backup);
        }
    if (!tool.ok()) {
        result.outcome = ApplyResult::Outcome::WriteFailed;
        result.reason = QStringLiteral("romwrite ") + tool.describe();
        record.writeLog(QStringLiteral("update error : %1").arg(result.reason));
        for (const QByteArray &line : tool.output.split('\n'))
            if (!line.trimmed().isEmpty())
                record.writeLog(QStringLiteral("  ") + QString::fromLocal8Bit(line.trimmed()));
        return result;
    }
    result.outcome = ApplyResult::Outcome::Written;
    loadImage(record, imageOf(0));
    parseImage(record);
    return result;
}

RestoreResult restoreBackup(DeviceRecord &record, const QString &backup, const SequenceHooks &hooks)
{
    RestoreResult result;
    record.imagesFresh = false;
    record.chipThresholds.clear();
    const auto run = hooks.runTool ? hooks.runTool : runTool;
    const ToolResult tool =
        run(siblingProgram(QStringLiteral("padctl"), hooks.toolFolder), {QStringLiteral("restore"), backup});
    record.writeLog(QStringLiteral("restore : ") + backup);
    if (tool.ok()) {
        result.restored = true;
        return result;
    }
    // padctl's own words, without its name: they say what was refused or
    // which chip failed, and what the chips hold.
    QStringList said;
    for (const QByteArray &line : tool.output.split('\n')) {
        if (line.startsWith("padctl: "))
            said << QString::fromLocal8Bit(line.mid(8).trimmed());
        else if (!line.trimmed().isEmpty() && !line.startsWith("backup: "))
            record.writeLog(QStringLiteral("  ") + QString::fromLocal8Bit(line.trimmed()));
    }
    result.error = said.isEmpty() ? QStringLiteral("padctl ") + tool.describe() : said.join(QLatin1Char('\n'));
    record.writeLog(QStringLiteral("restore error : ") + QString(result.error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return result;
}

} // namespace touchtune
