// Texts the settings dialog builds from the record's values.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace touchtune {

// "QLM TOUCH", "QLA TOUCH", "QLB TOUCH" for types 1..3, "N/A" otherwise.
QString productName(int type);

// "RX:<rx>,TX:<tx>" and, unless either tag byte is 255, ",<number><char>".
// Numbers up to 99 have two digits, larger ones three or more.
QString layoutText(std::uint16_t rxCount, std::uint16_t txCount, std::uint8_t tagNumber, char tagChar);

// Whether the chips' thresholds (master first) are not all one value.
bool chipsDisagree(const std::vector<std::uint8_t> &thresholds);
// Each chip's threshold, master first: "M 23   S0 22   S1 22".
QString chipThresholdsText(const std::vector<std::uint8_t> &thresholds);
// The threshold's value label: the value the chips hold, or "--" when they
// hold no single one (none read, or chips that differ).
QString thresholdValueText(bool read, std::uint8_t threshold, const std::vector<std::uint8_t> &chipThresholds);
// The one line shown while the chips disagree.
QString chipsDisagreeWarning();

} // namespace touchtune
