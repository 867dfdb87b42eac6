/*
 * Derives what the dialog displays from the record's held values and the product table, and
 * computes the threshold row's geometry from the size of a finger on the screen. Types without a
 * product entry give "N/A".
 */
#include "touchtune_app/HeldValues.h"

#include "identity.h"
#include "touchtune_core/DeviceRecord.h"

#include <cmath>

namespace touchtune {

// Returns the index, 0 to 2, of the first valid option equal to the active set, or -1 when none
// matches.
int activeOption(const DeviceRecord &record)
{
    for (int i = 0; i < 3; ++i) {
        if (record.optionValid[std::size_t(i)] != 1)
            continue;
        fwimage::OptionSet o = record.optionSets[std::size_t(i)];
        // Both sets are copies, so clearing the slave fields leaves the record as it is.
        fwimage::OptionSet a = record.activeSet;
        // The master image holds only the master's chip bytes.
        o.value8Slave = a.value8Slave = 0;
        o.value9Slave = a.value9Slave = 0;
        if (o == a)
            return i;
    }
    return -1;
}

QString chipCountText(int type)
{
    const padproto::Product *p = padproto::productOfType(type);
    return p ? QString::number(p->chips) : QStringLiteral("N/A");
}

QString usbIdsText(int type)
{
    const padproto::Product *p = padproto::productOfType(type);
    if (!p)
        return QStringLiteral("N/A");
    auto hex = [](unsigned v) { return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); };
    return hex(padproto::kVendorId) + QStringLiteral(" / ") + hex(p->productId);
}

QString chipThresholdLines(const std::vector<std::uint8_t> &thresholds)
{
    if (thresholds.empty())
        return QStringLiteral("N/A");
    QString text;
    for (std::size_t i = 0; i < thresholds.size(); ++i) {
        // Two chips to a line: 40, 41, 42 gives "M 40   S0 41", then "S1 42" on the next line.
        if (i)
            text += i % 2 ? QStringLiteral("   ") : QStringLiteral("\n");
        text += (i ? QStringLiteral("S%1").arg(i - 1) : QStringLiteral("M")) + QLatin1Char(' ')
            + QString::number(thresholds[i]);
    }
    return text;
}

int fingerSizePx(double dotsPerInch)
{
    // Written as a negation so that NaN takes the fallback too, along with zero and negative
    // values.
    if (!(dotsPerInch > 0))
        dotsPerInch = 96;
    return int(std::ceil(kFingerMm / 25.4 * dotsPerInch));
}

ThresholdRow thresholdRow(int finger)
{
    // The form's row: buttons 21 x 23 at y 23, the value label at x 256.
    constexpr int kTop = 23, kLeft = 13, kGap = 12, kValueX = 256, kValueW = 21, kRowH = 20;
    constexpr int kGroupH = 61, kChipLabelH = 13;
    // With a size of 23 the slider starts at x 48 and is 168 wide, and extra is 0. With 40 the
    // labels start at y 63, 78 is needed and extra is 17.
    const int f = finger < 23 ? 23 : finger;
    ThresholdRow r;
    r.sub = QRect(kLeft, kTop, f, f);
    r.add = QRect(kValueX - 5 - f, kTop, f, f);
    const int mid = kTop + (f - kRowH) / 2;
    r.slider = QRect(r.sub.right() + 1 + kGap, mid, r.add.left() - kGap - (r.sub.right() + 1 + kGap), kRowH);
    r.value = QRect(kValueX, mid, kValueW, kRowH);
    r.chipLabelsY = kTop + f;
    const int needed = r.chipLabelsY + kChipLabelH + 2;
    r.extra = needed > kGroupH ? needed - kGroupH : 0;
    return r;
}

} // namespace touchtune
