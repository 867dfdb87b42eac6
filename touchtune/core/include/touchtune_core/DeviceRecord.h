// The settings utility's one record of the attached controller: the values
// read from its firmware images, the option sets, the device state and the log.
#pragma once

#include "fwimage/OptionSet.h"
#include "fwimage/ParamBlock.h"

#include <QFile>
#include <QString>
#include <QTextStream>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The master image as last read; larger files are cut to this.
constexpr std::size_t kImageBufferSize = 65600;

class DeviceRecord
{
public:
    // The process-wide record, created on first use and never destroyed.
    static DeviceRecord &instance();

    // Starts a new, empty log file in place of whatever the name held (a
    // symbolic link or another file's hard link are replaced, never written
    // through); tests build their own records.
    explicit DeviceRecord(const QString &logPath = QStringLiteral("test.log"));
    DeviceRecord(const DeviceRecord &) = delete;
    DeviceRecord &operator=(const DeviceRecord &) = delete;

    // One line in the log, flushed at once.
    void writeLog(const QString &message);

    std::array<fwimage::OptionSet, 3> optionSets{};
    fwimage::OptionSet activeSet{};
    fwimage::OptionRecord recordBuffer{};
    std::array<std::uint8_t, 3> optionValid{};
    std::int16_t touchPoints = 0;
private:
    void openLog(const QString &path);
    QFile logFile;
public:
    QTextStream log;
    // Written by the loading worker while the GUI thread reads them (a plug
    // event during a reload).
    std::atomic<std::uint8_t> present{0};
    std::atomic<std::uint8_t> busy{0};
    // Written by the loading worker while the GUI thread polls it.
    std::atomic<int> type{-1};
    fwimage::MasterBytes masterBytes{};
    fwimage::CalibrationBlock calibrationBlock{};
    fwimage::ThresholdBytes thresholdBytes{};
    std::uint16_t rxCount = 0;
    std::uint16_t txCount = 0;
    std::uint8_t layoutTagNumber = 0;
    char layoutTagChar = 0;
    std::int16_t firmwareVersion = 0;
    // The image files are this load's dumps and still what the chips hold;
    // only then may they be patched and written back.
    bool imagesFresh = false;
    // The threshold byte each chip's dump of the last load holds, master
    // first: the chips may disagree after a write that stopped half-way.
    // Empty when unknown (no load dumped, or written since).
    std::vector<std::uint8_t> chipThresholds;

    // Holds the master image as last read; never cleared, so a short file
    // overwrites only its own length.
    std::array<std::uint8_t, kImageBufferSize> imageBuffer{};
};
