// Where padctl's words go: lines for a person on stdout, or with --json one
// JSON document on stdout and nothing else. Errors and warnings go to
// stderr either way.
#pragma once

#include "padctl_core/JsonValue.h"

#include <string>

class Reporter
{
public:
    explicit Reporter(bool json);

    bool json() const { return m_json; }
    // One line for a person (the line end is added); none with --json,
    // where the document says it.
    void say(const std::string &line);
    // A failure: "padctl: <line>" on stderr; with --json also the "error" key.
    void fail(const std::string &line);
    // Something the user must know although the command did its work:
    // "padctl: warning: <line>" on stderr; with --json also the "warning" key.
    void warn(const std::string &line);
    JsonValue &object() { return m_object; }
    // With --json, `document` is printed instead of the object (a listing's
    // array) unless the command failed.
    void setDocument(JsonValue document);
    // Prints the JSON document (with --json) and returns the status.
    int finish(int status);

private:
    bool m_json;
    bool m_failed = false;
    bool m_hasDocument = false;
    JsonValue m_object = JsonValue::object();
    JsonValue m_document;
};
