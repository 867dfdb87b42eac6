#include "DisplayText.h"

namespace touchtune {

namespace {

QString counted(unsigned value)
{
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
    if (tagNumber != 255 && tagByte != 255) {
        text += QLatin1Char(',') + counted(tagNumber);
        // The tag character is a raw byte; a zero byte ends the text as in C.
        if (tagByte != 0)
            text += QChar(QLatin1Char(tagChar));
    }
    return text;
}

} // namespace touchtune
