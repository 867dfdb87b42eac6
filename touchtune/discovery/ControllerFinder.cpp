#include "ControllerFinder.h"

#include "EmulatorEnumerator.h"
#include "HidapiEnumerator.h"
#include "IHidEnumerator.h"

#include <cstdlib>

namespace {

struct IdEntry
{
    std::uint16_t vendorId;
    std::uint16_t productId;
    int type;
};

constexpr IdEntry kIdTable[] = {
    {discovery::kVendorId, 0x0C31, 1},
    {discovery::kVendorId, 0x0C32, 2},
    {discovery::kVendorId, 0x0C33, 3},
};

} // namespace

bool matchIds(std::uint16_t vendorId, std::uint16_t productId, std::atomic<int> &type)
{
    for (const IdEntry &e : kIdTable) {
        if (e.vendorId == vendorId && e.productId == productId) {
            type.store(e.type);
            return true;
        }
    }
    return false;
}

bool probeInterface(IHidEnumerator &enumerator, const std::string &path, std::uint16_t usagePage,
                    std::uint16_t usage, std::atomic<int> &type)
{
    // An interface that cannot be opened or queried describes as empty: no match.
    for (const HidInterface &collection : enumerator.describe(path)) {
        if (!matchIds(collection.vendorId, collection.productId, type))
            continue;
        if (collection.usagePage == usagePage && collection.usage == usage)
            return true;
    }
    return false;
}

bool probeInterface(const std::string &path, std::uint16_t usagePage, std::uint16_t usage,
                    std::atomic<int> &type)
{
    const std::unique_ptr<IHidEnumerator> enumerator = makeHidEnumerator();
    return probeInterface(*enumerator, path, usagePage, usage, type);
}

bool findController(IHidEnumerator &enumerator, std::uint16_t usagePage, std::uint16_t usage,
                    std::atomic<int> &type)
{
    // Without a device list nothing can be said about the controller: report
    // it absent rather than present with whatever type was held before.
    const std::optional<std::vector<std::string>> paths = enumerator.paths();
    if (!paths)
        return false;
    for (const std::string &path : *paths) {
        if (probeInterface(enumerator, path, usagePage, usage, type))
            return true;
    }
    return false;
}

bool findController(std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type)
{
    const std::unique_ptr<IHidEnumerator> enumerator = makeHidEnumerator();
    return findController(*enumerator, usagePage, usage, type);
}

std::unique_ptr<IHidEnumerator> makeHidEnumerator()
{
    const char *socket = std::getenv("PADLINK_EMULATOR");
    if (socket && *socket)
        return std::make_unique<EmulatorEnumerator>(socket);
    return std::make_unique<HidapiEnumerator>();
}
