/*
 * Builds the texts the dialog shows for the product, the layout and the thresholds. The functions
 * work from their arguments alone; chipsDisagree() decides when one threshold can't stand for the
 * whole controller.
 */
#include "touchtune_app/DisplayText.h"

#include "fwimage/ImageNames.h"

#include <QStringList>

namespace touchtune {

namespace {

QString counted(unsigned value)
{
    // At least two digits: 7 gives "07", 120 stays "120".
    return QStringLiteral("%1").arg(value, value <= 99 ? 2 : 3, 10, QLatin1Char('0'));
}

} // namespace

QString productName(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("QLM TOUCH");
    case 2:
        return QStringLiteral("QLA TOUCH");
    case 3:
        return QStringLiteral("QLB TOUCH");
    default:
        return QStringLiteral("N/A");
    }
}

QString layoutText(std::uint16_t rxCount, std::uint16_t txCount, std::uint8_t tagNumber, char tagChar)
{
    QString text = QStringLiteral("RX:") + counted(rxCount) + QStringLiteral(",TX:") + counted(txCount);
    const auto tagByte = static_cast<std::uint8_t>(tagChar);
    // 255 in either tag byte leaves the tag out. Counts 40 and 9 with tag 3 and 'B' give
    // "RX:40,TX:09,03B".
    if (tagNumber != 255 && tagByte != 255) {
        text += QLatin1Char(',') + counted(tagNumber);
        // The tag character is a raw byte; a zero byte ends the text as in C.
        if (tagByte != 0)
            text += QChar(QLatin1Char(tagChar));
    }
    return text;
}

bool chipsDisagree(const std::vector<std::uint8_t> &thresholds)
{
    // An empty list never enters the loop, so front() is not called on it and the answer is false.
    for (std::uint8_t t : thresholds)
        if (t != thresholds.front())
            return true;
    return false;
}

QString chipThresholdsText(const std::vector<std::uint8_t> &thresholds)
{
    QStringList parts;
    for (std::size_t chip = 0; chip < thresholds.size(); ++chip)
        parts << QString::fromStdString(fwimage::chipName(int(chip))) + QLatin1Char(' ') + QString::number(thresholds[chip]);
    return parts.join(QStringLiteral("   "));
}

QString thresholdValueText(bool read, std::uint8_t threshold, const std::vector<std::uint8_t> &chipThresholds)
{
    // Shows no number when nothing was read or when the chips hold different values.
    if (!read || chipsDisagree(chipThresholds))
        return QStringLiteral("--");
    return QString::number(threshold);
}

QString chipsDisagreeWarning()
{
    return QStringLiteral("Chips differ! + or \u2212 sets one value on all");
}

} // namespace touchtune
