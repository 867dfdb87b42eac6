// What the settings window shows of the values the chips hold, apart from
// its widgets: the option the active set matches, the identity lines of the
// About tab, and the size of the threshold row's buttons.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class DeviceRecord;

namespace touchtune {

// The option (0..2) whose valid record the master's active set matches;
// -1 when it matches none.
int activeOption(const DeviceRecord &record);

// "5" for a product type; "N/A" for an unknown type.
QString chipCountText(int type);
// "0xF0CA / 0x0C33": the USB ids the controller of a type answers with.
QString usbIdsText(int type);

// Each chip's threshold, master first, two chips a line: "M 15   S0 15\nS1 15 ...";
// "N/A" when unknown.
QString chipThresholdLines(const std::vector<std::uint8_t> &thresholds);

// A button a finger can hit: 9 mm at the screen's dots per inch.
constexpr double kFingerMm = 9.0;
int fingerSizePx(double dotsPerInch);

// The threshold row laid out for square buttons of `finger` pixels: the
// group and everything below it move down by `extra`.
struct ThresholdRow
{
    QRect sub, slider, add, value;
    int extra = 0; // added to the group's, the tab widget's and the window's height
    int chipLabelsY = 0;
};
ThresholdRow thresholdRow(int finger);

} // namespace touchtune
