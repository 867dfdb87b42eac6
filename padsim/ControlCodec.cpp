/*
 * Packs a control command and its reply into single packets and unpacks them again. A request is
 * its arguments, a NUL after each; a reply is one status character followed by the text.
 */
#include "padsim_core/ControlCodec.h"

namespace padsim {
namespace controlcodec {

std::optional<std::string> encodeRequest(const std::vector<std::string> &args, std::string &error)
{
    if (args.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    std::string packet;
    for (const std::string &a : args) {
        // The NUL is the separator, so one inside an argument would split it in two on decoding.
        if (a.find('\0') != std::string::npos) {
            error = "argument holds a NUL byte";
            return std::nullopt;
        }
        packet += a;
        packet += '\0';
    }
    // The terminators count towards the limit.
    if (packet.size() > kMaxRequest) {
        error = "control request too long";
        return std::nullopt;
    }
    return packet;
}

std::vector<std::string> decodeRequest(const char *data, std::size_t size)
{
    std::vector<std::string> args;
    std::string cur;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += data[i];
        }
    }
    // A last argument without its NUL is still taken.
    if (!cur.empty())
        args.push_back(cur);
    return args;
}

std::string encodeReply(const ControlResult &result)
{
    return (result.ok ? '0' : '1') + result.text;
}

std::optional<ControlResult> decodeReply(const char *data, std::size_t size)
{
    // "0" alone is a valid reply: success with no text.
    if (size == 0 || (data[0] != '0' && data[0] != '1'))
        return std::nullopt;
    return ControlResult{data[0] == '0', std::string(data + 1, size - 1)};
}

} // namespace controlcodec
} // namespace padsim
