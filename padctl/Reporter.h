// Where padctl's words go: lines for a person on stdout, or with --json one
// JSON object on stdout and the lines on stderr.
#pragma once

#include "JsonValue.h"

#include <string>

class Reporter
{
public:
    explicit Reporter(bool json);

    bool json() const { return m_json; }
    // One line for a person (the line end is added).
    void say(const std::string &line);
    // A failure: "padctl: <line>" on stderr; with --json also the "error" key.
    void fail(const std::string &line);
    JsonValue &object() { return m_object; }
    // Prints the JSON object (with --json) and returns the status.
    int finish(int status);

private:
    bool m_json;
    bool m_failed = false;
    JsonValue m_object = JsonValue::object();
};
