/*
 * Looks for an HID interface whose ids and top-level collection both match. findController takes
 * the paths from an enumerator and hands them one at a time to probeInterface, which has the same
 * enumerator describe the path and checks the collections it gets back. The backend overloads
 * build an enumerator for a single call, and searchIn wraps such a call in a callable. The product
 * type goes out through the caller's atomic, separately from the returned bool.
 */
#include "touchtune_discovery/ControllerFinder.h"

#include "identity.h"
#include "touchtune_discovery/DiscoveryBackend.h"
#include "touchtune_discovery/IHidEnumerator.h"

namespace touchtune {

bool matchIds(std::uint16_t vendorId, std::uint16_t productId, std::atomic<int> &type)
{
    const padproto::Product *product = padproto::productOfIds(vendorId, productId);
    if (!product)
        return false;
    type.store(product->type);
    return true;
}

bool probeInterface(IHidEnumerator &enumerator, const std::string &path, std::uint16_t usagePage,
                    std::uint16_t usage, std::atomic<int> &type)
{
    // An interface that cannot be opened or queried describes as empty: no match.
    for (const HidInterface &collection : enumerator.describe(path)) {
        if (!matchIds(collection.vendorId, collection.productId, type))
            continue;
        // One path can carry several collections, so a usage mismatch moves on to the next one
        // instead of giving up on the path.
        if (collection.usagePage == usagePage && collection.usage == usage)
            return true;
    }
    return false;
}

bool probeInterface(const DiscoveryBackend &backend, const std::string &path, std::uint16_t usagePage,
                    std::uint16_t usage, std::atomic<int> &type)
{
    const std::unique_ptr<IHidEnumerator> enumerator = backend.makeEnumerator();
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
        // The first match in list order wins and ends the search.
        if (probeInterface(enumerator, path, usagePage, usage, type))
            return true;
    }
    return false;
}

bool findController(const DiscoveryBackend &backend, std::uint16_t usagePage, std::uint16_t usage,
                    std::atomic<int> &type)
{
    const std::unique_ptr<IHidEnumerator> enumerator = backend.makeEnumerator();
    return findController(*enumerator, usagePage, usage, type);
}

ControllerSearch searchIn(const DiscoveryBackend &backend)
{
    // The backend is captured by value, so the callable does not depend on the caller's object
    // staying alive.
    return [backend](std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type) {
        return findController(backend, usagePage, usage, type);
    };
}

} // namespace touchtune
