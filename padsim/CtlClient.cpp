/*
 * Sends one control command to a running emulator and turns its reply into an exit status. Each
 * direction carries a single packet on one connection. Success prints any reply text to stdout and
 * returns 0; every failure goes through failWith(), which writes to stderr and returns 1.
 */
#include "CtlClient.h"

#include "emulator_socket.h"
#include "padsim_core/ControlCodec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace padsim {

namespace {

constexpr int kTimeoutMs = 20000;

int failWith(const std::string &msg)
{
    std::fprintf(stderr, "padsim ctl: %s\n", msg.c_str());
    return 1;
}

} // namespace

int runControlClient(const std::string &socketPath, const std::vector<std::string> &args)
{
    if (args.empty())
        return failWith("no command given (try: help)");
    std::string error;
    const std::optional<std::string> request = controlcodec::encodeRequest(args, error);
    if (!request)
        return failWith(error);
    const int fd = padproto::connectEmulatorSocket(padproto::controlSocketPath(socketPath));
    if (fd < 0) {
        if (errno == ENAMETOOLONG)
            return failWith("socket path too long");
        return failWith("no emulator at " + socketPath + ": " + std::strerror(errno));
    }
    if (::send(fd, request->data(), request->size(), MSG_NOSIGNAL) != ssize_t(request->size())) {
        // Saved first, because close() may overwrite errno.
        const int e = errno;
        ::close(fd);
        return failWith(std::string("cannot send the command: ") + std::strerror(e));
    }
    // An interrupted wait starts again with the full timeout. A result of 0 means that the time
    // ran out and is reported like a poll error.
    pollfd p{fd, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, kTimeoutMs);
    while (r < 0 && errno == EINTR);
    if (r <= 0) {
        ::close(fd);
        return failWith("the emulator did not answer");
    }
    // Sized for the largest reply, since recv() is called only once.
    std::string packet(controlcodec::kMaxReply, '\0');
    const ssize_t n = ::recv(fd, &packet[0], packet.size(), 0);
    ::close(fd);
    if (n <= 0)
        return failWith("the emulator closed the connection without an answer");
    const std::optional<ControlResult> reply = controlcodec::decodeReply(packet.data(), std::size_t(n));
    if (!reply)
        return failWith("the emulator's answer is malformed");
    if (!reply->ok)
        return failWith(reply->text);
    if (!reply->text.empty())
        std::printf("%s\n", reply->text.c_str());
    return 0;
}

} // namespace padsim
