#include "DumpFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string directoryOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

DumpFileResult writeDumpFile(const std::string &path, const std::uint8_t *data, std::size_t size,
                             std::string *error)
{
    auto fail = [error](DumpFileResult r) {
        if (error)
            *error = std::strerror(errno);
        return r;
    };
    if (path.empty()) {
        errno = ENOENT;
        return fail(DumpFileResult::OpenFailed);
    }
    // An existing directory of that name is not a file we can replace.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return fail(DumpFileResult::OpenFailed);
    }

    std::string tmpl = directoryOf(path) + "/.romgrab-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return fail(DumpFileResult::OpenFailed);
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            const int saved = errno;
            ::close(fd);
            ::unlink(name.data());
            errno = saved;
            return fail(DumpFileResult::WriteFailed);
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int saved = errno;
        ::unlink(name.data());
        errno = saved;
        return fail(DumpFileResult::WriteFailed);
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(name.data());
        errno = saved;
        return fail(DumpFileResult::WriteFailed);
    }
    return DumpFileResult::Written;
}
