/*
 * Builds a JSON tree in memory and prints it as compact text. object and array make the
 * containers, set and push fill them and return the value itself so that calls can be chained, and
 * dump walks the tree through the recursive write into one string. jsonQuote escapes strings and
 * keys alike, and with utf8Length it keeps the output valid UTF-8 whatever bytes came in.
 */
#include "padctl_core/JsonValue.h"

#include <cmath>
#include <cstdio>

JsonValue::JsonValue(bool b) : m_kind(Kind::Bool), m_bool(b) {}
JsonValue::JsonValue(int n) : m_kind(Kind::Integer), m_int(n) {}
JsonValue::JsonValue(long n) : m_kind(Kind::Integer), m_int(n) {}
JsonValue::JsonValue(long long n) : m_kind(Kind::Integer), m_int(n) {}
JsonValue::JsonValue(unsigned n) : m_kind(Kind::Integer), m_int(n) {}
// JSON has no NaN or infinity, so such a number becomes null.
JsonValue::JsonValue(double d) : m_kind(std::isfinite(d) ? Kind::Double : Kind::Null), m_double(d) {}
JsonValue::JsonValue(const char *s) : m_kind(Kind::String), m_string(s ? s : "") {}
JsonValue::JsonValue(std::string s) : m_kind(Kind::String), m_string(std::move(s)) {}

JsonValue JsonValue::object()
{
    JsonValue v;
    v.m_kind = Kind::Object;
    return v;
}

JsonValue JsonValue::array()
{
    JsonValue v;
    v.m_kind = Kind::Array;
    return v;
}

JsonValue &JsonValue::set(const std::string &key, JsonValue value)
{
    // A key that is already present keeps its place and gets the new value, so set never stores a
    // key twice.
    for (auto &m : m_members) {
        if (m.first == key) {
            m.second = std::move(value);
            return *this;
        }
    }
    m_members.emplace_back(key, std::move(value));
    return *this;
}

JsonValue &JsonValue::push(JsonValue value)
{
    m_items.push_back(std::move(value));
    return *this;
}

std::string JsonValue::dump() const
{
    std::string out;
    write(out);
    return out;
}

void JsonValue::write(std::string &out) const
{
    switch (m_kind) {
    case Kind::Null:
        out += "null";
        return;
    case Kind::Bool:
        out += m_bool ? "true" : "false";
        return;
    case Kind::Integer:
        out += std::to_string(m_int);
        return;
    case Kind::Double: {
        char text[40];
        // Seventeen significant digits are enough to read back the same double, at the price of
        // 0.1 coming out as 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", m_double);
        out += text;
        return;
    }
    case Kind::String:
        out += jsonQuote(m_string);
        return;
    case Kind::Object: {
        out += '{';
        bool first = true;
        for (const auto &m : m_members) {
            if (!first)
                out += ',';
            first = false;
            out += jsonQuote(m.first);
            out += ':';
            m.second.write(out);
        }
        out += '}';
        return;
    }
    case Kind::Array: {
        out += '[';
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (i)
                out += ',';
            m_items[i].write(out);
        }
        out += ']';
        return;
    }
    }
}

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
std::size_t utf8Length(const std::string &s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned min = 0;
    // C0 and C1 could only start overlong two-byte forms, so they are left out here; min catches
    // the longer overlong forms further down.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    // The shift leaves the payload bits of the lead byte. E2 82 AC has n = 3, so 0xE2 & 0x0F is 2,
    // and the next two bytes make it 0x82 and then 0x20AC, the euro sign.
    unsigned cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Surrogate halves and values past the end of Unicode have no valid UTF-8 form.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string jsonQuote(const std::string &s)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // JSON demands an escape below 0x20; 0x7F is escaped along with those.
                if (c < 0x20 || c == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += char(c);
                }
            }
            ++i;
            continue;
        }
        const std::size_t n = utf8Length(s, i);
        if (n == 0) {
            // One bad byte becomes U+FFFD and the scan resumes at the very next byte, so a valid
            // character right after it is kept.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out + "\"";
}
