/*
 * Encodes a list of coefficients into consecutive fixed-size slots, choosing the encoding of each
 * by its position in the command order, and logs the raw value of the perspective terms.
 */
#include "padlink_ops/CaliEncoding.h"

#include "calib/FixedPoint.h"
#include "padlink_console/Console.h"

#include <cstdio>

bool Sub_EncodeCaliParam(const double *values, std::uint8_t *out, int count, int outSize)
{
    if (count < 0 || values == nullptr || out == nullptr || outSize < count * calib::kEncodedValueBytes)
        return false;
    for (int index = 0; index < count; ++index) {
        // Slots past the eighth are encoded as perspective terms, like R2.
        const calib::Coefficient which =
            index < int(calib::kCoefficientCount) ? calib::kCommandOrder[index] : calib::R2;
        const double v = values[index];
        // The first value that cannot be encoded ends the loop with the earlier slots already
        // filled, so the output is usable only when the result is true.
        if (!calib::encodeValue(which, v, out + index * calib::kEncodedValueBytes))
            return false;
        if (calib::isPerspective(which)) {
            const double raw = calib::perspectiveRaw(v);
            // Debug lines: the console keeps them off standard output.
            char line[96];
            std::snprintf(line, sizeof line, "the %d raw is %lf", index, raw);
            padconsole::debug(line);
            std::snprintf(line, sizeof line, "the %d int is %d", index, int(std::int32_t(raw)));
            padconsole::debug(line);
        }
    }
    return true;
}
