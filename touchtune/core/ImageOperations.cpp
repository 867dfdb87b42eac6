/*
 * Moves values between the firmware image files and the DeviceRecord, leaving the file format
 * itself to fwimage. loadImage fills imageBuffer and parseImage decodes it, so they run in that
 * order; readOptionRecords fills the three option sets separately. selectOption and setThreshold
 * change only the record, and patchImage then writes the record's current values to a file.
 * Failures end up in the record's log, and only patchImage and readImageThreshold also report them
 * to the caller.
 */
#include "touchtune_core/ImageOperations.h"

#include "fwimage/ImageFile.h"
#include "fwimage/ImageLayout.h"
#include "touchtune_core/DeviceRecord.h"

#include <QFile>

namespace touchtune {

namespace {

std::string nativeName(const QString &fileName)
{
    // fwimage takes a std::string path, so the name is converted to the encoding Qt uses for file
    // names.
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

void loadImage(DeviceRecord &record, const QString &fileName)
{
    const fwimage::ImageReadResult r =
        fwimage::readImageFile(nativeName(fileName), record.imageBuffer.data(), record.imageBuffer.size());
    if (!r.opened) {
        record.writeLog(QStringLiteral("fopen_s rb error"));
        return;
    }
    // A size error is logged only; parseImage can still run on what the buffer holds.
    if (r.sizeError)
        record.writeLog(QStringLiteral("size error"));
}

void parseImage(DeviceRecord &record)
{
    fwimage::ImageFields f;
    if (!fwimage::parseImageFields(record.imageBuffer.data(), record.imageBuffer.size(), f))
        return;   // cannot happen: the buffer always holds the whole block
    // The slave bytes are never read from the master image.
    f.activeSet.value8Slave = record.activeSet.value8Slave;
    // Both slave bytes must be copied into f before the next line, because that assignment
    // replaces the whole active set.
    f.activeSet.value9Slave = record.activeSet.value9Slave;
    record.activeSet = f.activeSet;
    record.touchPoints = f.touchPoints;
    record.thresholdBytes = f.thresholdBytes;
    record.masterBytes = f.masterBytes;
    record.calibrationBlock = f.calibrationBlock;
    record.txCount = f.txCount;
    record.rxCount = f.rxCount;
    record.layoutTagNumber = f.layoutTagNumber;
    record.layoutTagChar = f.layoutTagChar;
    record.firmwareVersion = f.firmwareVersion;
}

void readOptionRecords(DeviceRecord &record, const QString &fileName)
{
    const fwimage::OptionRecordsRead file = fwimage::readOptionRecordFile(nativeName(fileName));
    if (!file.opened) {
        // All three options become invalid, while optionSets keeps its earlier contents, so
        // optionValid has to be checked before a set is used.
        record.optionValid = {0, 0, 0};
        record.writeLog(QStringLiteral("fopen_s rb error"));
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const fwimage::RecordRead &r = file.records[i];
        // storeOptionRecord takes its input from recordBuffer and not from an argument, so the
        // bytes must be placed there first.
        record.recordBuffer = r.bytes;
        // A short read counts as a missing record, whatever the buffer held before.
        if (!r.complete())
            record.writeLog(QStringLiteral("read stuct error"));
        // A short record logs two lines, the read error and the param error; a complete one
        // without the marker logs only the second. Either way the loop goes on to the next record.
        if (r.complete() && fwimage::hasOptionMarker(record.recordBuffer)) {
            record.optionValid[i] = 1;
            storeOptionRecord(record, fileName, i);
        } else {
            record.optionValid[i] = 0;
            record.writeLog(QStringLiteral("Read param one error"));
        }
    }
}

void storeOptionRecord(DeviceRecord &record, const QString &fileName, int index)
{
    if (index < 0 || index > 2) {
        record.writeLog(QStringLiteral("param input error"));
        return;
    }
    // The chip kind comes from the name alone, with a case-sensitive search, so callers must pass
    // the name of the image the record was read from.
    const bool master = fileName.contains(QLatin1String("fw_M"));
    fwimage::decodeOptionRecord(record.recordBuffer, master, record.optionSets[index]);
}

void selectOption(DeviceRecord &record, int index)
{
    if (index < 0 || index > 2)
        return;
    // optionValid is not consulted here, so the caller must know the set was read. The assignment
    // also replaces the slave bytes that readSlaveBytes stored.
    record.activeSet = record.optionSets[index];
}

void setThreshold(DeviceRecord &record, std::uint8_t threshold)
{
    record.thresholdBytes = fwimage::deriveThreshold(threshold);
}

bool patchImage(DeviceRecord &record, const QString &fileName, bool master)
{
    fwimage::ImagePatch patch;
    // All four groups are handed over, not just the changed one, so the record must already be
    // filled from an image before patching.
    patch.thresholdBytes = record.thresholdBytes;
    patch.calibrationBlock = record.calibrationBlock;
    patch.activeSet = record.activeSet;
    patch.masterBytes = record.masterBytes;

    QString failure;
    switch (fwimage::patchImageFile(nativeName(fileName), patch, master)) {
    case fwimage::FileUpdateStatus::Ok:
        return true;
    case fwimage::FileUpdateStatus::OpenFailed:
        failure = QStringLiteral("fopen_s rb+ error : ");
        break;
    case fwimage::FileUpdateStatus::ReadFailed:
        failure = QStringLiteral("fread error : ");
        break;
    case fwimage::FileUpdateStatus::TooShort:
        failure = QStringLiteral("size error : ");
        break;
    case fwimage::FileUpdateStatus::WriteFailed:
        failure = QStringLiteral("fwrite error : ");
        break;
    case fwimage::FileUpdateStatus::ReplaceFailed:
        failure = QStringLiteral("rename error : ");
        break;
    }
    record.writeLog(failure + fileName);
    return false;
}

void readSlaveBytes(DeviceRecord &record, const QString &fileName)
{
    std::uint8_t bytes[2] = {0, 0};
    // One read of two bytes starting at kValue8 yields both values, value 9 being the byte after
    // value 8. The active set changes only when the read succeeds.
    switch (fwimage::readBytesAt(nativeName(fileName), fwimage::kValue8, bytes, 2)) {
    case fwimage::ReadAtStatus::Ok:
        record.activeSet.value8Slave = bytes[0];
        record.activeSet.value9Slave = bytes[1];
        break;
    case fwimage::ReadAtStatus::OpenFailed:
        record.writeLog(QStringLiteral("fopen_s rb error"));
        break;
    case fwimage::ReadAtStatus::Short:
        record.writeLog(QStringLiteral("size error"));
        break;
    }
}

int readImageThreshold(DeviceRecord &record, const QString &fileName)
{
    std::uint8_t byte = 0;
    switch (fwimage::readBytesAt(nativeName(fileName), fwimage::kThresholdOffsets[0], &byte, 1)) {
    case fwimage::ReadAtStatus::Ok:
        // A byte gives 0 to 255, so -1 cannot be mistaken for a threshold.
        return byte;
    case fwimage::ReadAtStatus::OpenFailed:
        record.writeLog(QStringLiteral("fopen_s rb error"));
        break;
    case fwimage::ReadAtStatus::Short:
        record.writeLog(QStringLiteral("size error"));
        break;
    }
    return -1;
}

} // namespace touchtune
