/*
 * Reads whitespace-separated numbers from streams, strings and files. A file is first loaded whole
 * into memory, then parsed up to a maximum count, and the word that stopped the parsing is kept
 * for the error message. readResultNumbers is the strict form on top: it gives the full count of
 * finite numbers or an empty list.
 */
#include "calib/ExchangeFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

namespace calib::exchange {

std::vector<double> parseNumbers(std::istream &in, std::size_t maxCount)
{
    return parseNumberList(in, maxCount).values;
}

std::vector<double> parseNumbers(const std::string &text, std::size_t maxCount)
{
    std::istringstream in(text);
    return parseNumbers(in, maxCount);
}

NumberList parseNumberList(std::istream &in, std::size_t maxCount)
{
    NumberList list;
    // Parsing stops at maxCount without looking further: "1 2 x" gives 1, 2 and no bad token for a
    // maximum of 2, but reports "x" for 3.
    while (list.values.size() < maxCount) {
        in >> std::ws;
        if (in.peek() == std::char_traits<char>::eof())
            break;
        // The failed read of a number may already have consumed characters, so the position is
        // kept to re-read the word from its start.
        const std::streampos at = in.tellg();
        double v = 0.0;
        if (in >> v) {
            list.values.push_back(v);
            continue;
        }
        // Name what stopped the list: re-read it as a word.
        in.clear();
        if (at != std::streampos(-1))
            in.seekg(at);
        std::string token;
        in >> std::setw(33) >> token;
        // Up to 33 characters are read, one more than is kept, so a long word is cut to 32.
        list.badToken = token.size() > 32 ? token.substr(0, 32) : token;
        if (list.badToken.empty())
            list.badToken = "?";
        break;
    }
    return list;
}

namespace {

// Far more than any exchange file holds; a larger one is not read.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;

// The whole of a regular file; a folder, FIFO or device is refused (a FIFO
// would block the solver for ever). Empty error on success.
std::string readRegularFile(const std::string &path, std::string &text)
{
    // O_NONBLOCK lets the open of a FIFO return at once, so that the type check on the descriptor
    // can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    std::string error;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        error = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        error = "it is a folder, not a file";
    else if (!S_ISREG(st.st_mode))
        error = "it is not a regular file";
    else if (st.st_size > kMaxFileBytes)
        error = "it is larger than 64 MiB";
    char buf[65536];
    // The size is counted again while reading, because st_size is only a snapshot: the file may
    // grow, and files under /proc report 0.
    while (error.empty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = std::strerror(errno);
        else if (n == 0)
            break;
        else if (text.size() + std::size_t(n) > std::size_t(kMaxFileBytes))
            error = "it is larger than 64 MiB";
        else
            text.append(buf, std::size_t(n));
    }
    ::close(fd);
    return error;
}

} // namespace

NumberFile readNumberFile(const std::string &path, std::size_t maxCount)
{
    NumberFile f;
    std::string text;
    f.openError = readRegularFile(path, text);
    // A failure while reading also ends here, with opened left unset and the partial text dropped.
    if (!f.openError.empty())
        return f;
    f.opened = true;
    std::istringstream in(text);
    NumberList list = parseNumberList(in, maxCount);
    f.values = std::move(list.values);
    f.badToken = std::move(list.badToken);
    return f;
}

std::vector<double> readResultNumbers(const std::string &path, std::size_t count)
{
    NumberFile f = readNumberFile(path, count);
    if (count == 0 || f.values.size() != count)
        return {};
    for (double v : f.values)
        if (!std::isfinite(v))
            return {};
    // A member of a local is not moved implicitly, so without std::move the vector would be
    // copied.
    return std::move(f.values);
}

} // namespace calib::exchange
