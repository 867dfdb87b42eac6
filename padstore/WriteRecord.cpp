/*
 * Keeps a small text file on disk for as long as a write to the controller runs. begin() replaces
 * the file with the magic line and four key value lines, end() deletes it, and read() parses
 * whatever a run left there. They share only the path, and an empty path means no folder was
 * found: begin() then fails, end() does nothing and read() finds no record.
 */
#include "WriteRecord.h"

#include "ControllerLock.h"
#include "StateDir.h"
#include "StoreFiles.h"

#include <unistd.h>

namespace padstore {

namespace {

const char kMagic[] = "padsuite-write 1";

// read() splits at line feeds, so one inside a value would start a new key.
std::string oneLine(std::string s)
{
    for (char &c : s)
        if (c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    return s;
}

} // namespace

WriteRecordFile WriteRecordFile::userDefault(std::string *error)
{
    const std::string dir = stateDir("writes", error);
    return WriteRecordFile(dir.empty() ? std::string() : dir + "/controller-" + ControllerLock::controllerKey() + ".write");
}

WriteRecordFile::WriteRecordFile(std::string path)
    : m_path(std::move(path))
{
}

bool WriteRecordFile::begin(WriteRecord r, std::string *error)
{
    if (m_path.empty()) {
        // An error already set, such as the one stateDir() was given to fill, is kept.
        if (error && error->empty())
            *error = "no folder for the write record";
        return false;
    }
    if (r.time.empty())
        r.time = utcTimeText(Clock::now());
    const std::string text = std::string(kMagic) + "\ntime " + oneLine(r.time) + "\nprogram " + oneLine(r.program)
        + "\nwhat " + oneLine(r.what) + "\nbackup " + oneLine(r.backup) + "\n";
    return replaceFile(m_path, text, error);
}

void WriteRecordFile::end()
{
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

bool WriteRecordFile::read(WriteRecord &out, std::string *error) const
{
    std::string text;
    // No record is the normal case, so error is left as it was.
    if (m_path.empty() || ::access(m_path.c_str(), F_OK) != 0)
        return false;
    out = WriteRecord();
    if (!readSmallFile(m_path, 64 * 1024, text, error))
        return true; // there, though unreadable: still an interrupted write
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // Without a final line feed this is size + 1, which ends the loop.
        pos = end + 1;
        const std::size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp), value = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "time")
            out.time = value;
        else if (key == "program")
            out.program = value;
        else if (key == "what")
            out.what = value;
        else if (key == "backup")
            out.backup = value;
    }
    return true;
}

} // namespace padstore
