// Fuzz target: arbitrary bytes as a control request and as a reply. What
// the server decodes must encode back to a request that decodes the same,
// and a reply that decodes must encode back to the same bytes.
#include "padsim_core/ControlCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace padsim::controlcodec;
    const char *bytes = reinterpret_cast<const char *>(data);

    const std::vector<std::string> args = decodeRequest(bytes, size);
    for (const std::string &a : args)
        check(a.find('\0') == std::string::npos);
    std::string error;
    const auto packet = encodeRequest(args, error);
    if (packet) {
        check(packet->size() <= kMaxRequest);
        check(decodeRequest(packet->data(), packet->size()) == args);
    } else {
        // Only an empty or an oversized request is refused.
        check(args.empty() || size >= kMaxRequest);
        check(!error.empty());
    }

    if (const auto reply = decodeReply(bytes, size))
        check(encodeReply(*reply) == std::string(bytes, size));
    else
        check(size == 0 || (bytes[0] != '0' && bytes[0] != '1'));
    return 0;
}
