#include "DeviceSequences.h"

#include "DeviceRecord.h"
#include "ImageFile.h"
#include "ImageLayout.h"
#include "ImageNames.h"
#include "ImageOperations.h"
#include "ParamBlock.h"
#include "identity.h"
#include "padstore/ControllerLock.h"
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
        QString why;
        const ToolResult tool = run(dumpTool, commands.at(chip));
        if (!tool.ok())
            why = QStringLiteral("romgrab ") + tool.describe();
        else if (!isWholeImage(image, &why))
            why = QStringLiteral("romgrab wrote ") + why;
        if (!why.isEmpty()) {
            result.failedChip = chipOf(chip);
            result.failedImage = image;
            result.reason = why;
            return false;
        }
    }
    return true;
}

// What the image holds now and what it would hold once patched.
bool wouldChange(const DeviceRecord &record, const QString &image, bool master, bool *change)
{
    QFile f(image);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray before = f.readAll();
    QByteArray after = before;
    fwimage::ImagePatch patch;
    patch.thresholdBytes = record.thresholdBytes;
    patch.calibrationBlock = record.calibrationBlock;
    patch.activeSet = record.activeSet;
    patch.masterBytes = record.masterBytes;
    if (!fwimage::applyPatch(reinterpret_cast<std::uint8_t *>(after.data()), std::size_t(after.size()), patch, master))
        return false;
    *change = after != before;
    return true;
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
            record.writeLog(QStringLiteral("dump error : %1 (%2)").arg(result.failedImage, result.reason));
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
        if (!wouldChange(record, images.at(chip), chip == 0, &change)) {
            result.outcome = ApplyResult::Outcome::PatchFailed;
            result.reason = images.at(chip) + QStringLiteral(" cannot be read");
            record.writeLog(QStringLiteral("fopen_s rb error : ") + images.at(chip));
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
    const ToolResult tool =
        run(updateToolPath(hooks.toolFolder), QStringList(images) << QStringLiteral("/r") << QStringLiteral("/j"));
    // romwrite saves the chips' blocks before it writes; the way back goes
    // into the log.
    for (const QByteArray &line : tool.output.split('\n'))
        if (line.startsWith("backup: "))
            record.writeLog(QStringLiteral("backup : ") + QString::fromLocal8Bit(line.mid(8).trimmed()));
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

} // namespace touchtune
