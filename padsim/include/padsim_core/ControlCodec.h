// The control socket's message format, shared by `padsim ctl` and the
// server. A request is one packet: every argument followed by a NUL byte.
// A reply is one packet: '0' (done) or '1' (refused), then the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace padsim {

struct ControlResult
{
    bool ok = false;
    std::string text; // output on success, the reason on failure
};

namespace controlcodec {

// The server reads at most this much of one request.
constexpr std::size_t kMaxRequest = 4096;
// The client accepts replies up to this size.
constexpr std::size_t kMaxReply = 256 * 1024;

// The request packet; nothing (and `error` set) when there are no
// arguments, an argument holds a NUL byte, or the packet would be too long.
std::optional<std::string> encodeRequest(const std::vector<std::string> &args, std::string &error);
// The arguments of a request packet. A last argument without its NUL is
// taken as it is; empty arguments between NULs are kept.
std::vector<std::string> decodeRequest(const char *data, std::size_t size);

std::string encodeReply(const ControlResult &result);
// Nothing for an empty packet or one whose first byte is neither '0' nor '1'.
std::optional<ControlResult> decodeReply(const char *data, std::size_t size);

} // namespace controlcodec
} // namespace padsim
