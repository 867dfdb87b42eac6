// A JSON value built in memory and written as one line: padctl's --json
// output. Keys keep the order they were set in.
#pragma once

#include <string>
#include <utility>
#include <vector>

class JsonValue
{
public:
    JsonValue() = default;                     // null
    JsonValue(bool b);
    JsonValue(int n);
    JsonValue(long n);
    JsonValue(long long n);
    JsonValue(unsigned n);
    JsonValue(double d);                       // non-finite values are written as null
    JsonValue(const char *s);
    JsonValue(std::string s);

    static JsonValue object();
    static JsonValue array();

    JsonValue &set(const std::string &key, JsonValue value); // object
    JsonValue &push(JsonValue value);                        // array

    std::string dump() const;

private:
    enum class Kind { Null, Bool, Integer, Double, String, Object, Array };
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    long long m_int = 0;
    double m_double = 0;
    std::string m_string;
    std::vector<std::pair<std::string, JsonValue>> m_members;
    std::vector<JsonValue> m_items;

    void write(std::string &out) const;
};

// The string as a JSON string literal (quotes included); bytes that are not
// valid UTF-8 become U+FFFD.
std::string jsonQuote(const std::string &s);
