/*
 * Lists hidraw collections through hidapi and keeps the last successful list in m_collections.
 * paths() always fetches anew and reduces the collections to distinct paths; describe() filters
 * the kept list, so a search that calls paths() first costs one enumeration as long as the paths
 * are known. A list that cannot be had stays distinct from an empty one.
 */
#include "touchtune_discovery/HidapiEnumerator.h"

#include <algorithm>
#include <hidapi.h>
#include <libudev.h>

namespace {

// hidapi answers "no devices" and "no udev" alike with an empty list; ask
// libudev directly whether the hidraw list can be had at all.
bool hidrawListAvailable()
{
    udev *u = udev_new();
    if (!u)
        return false;
    bool ok = false;
    if (udev_enumerate *e = udev_enumerate_new(u)) {
        ok = udev_enumerate_add_match_subsystem(e, "hidraw") >= 0 && udev_enumerate_scan_devices(e) >= 0;
        udev_enumerate_unref(e);
    }
    udev_unref(u);
    return ok;
}

} // namespace

std::optional<std::vector<HidInterface>> HidapiEnumerator::enumerateAll()
{
    if (hid_init() != 0)
        return std::nullopt;
    // Zero for vendor and product matches every device.
    hid_device_info *list = hid_enumerate(0, 0);
    if (!list) {
        if (!hidrawListAvailable())
            return std::nullopt;
        return std::vector<HidInterface>();
    }
    std::vector<HidInterface> out;
    for (const hid_device_info *d = list; d; d = d->next) {
        // A std::string cannot be built from a null path.
        if (!d->path)
            continue;
        HidInterface i;
        i.path = d->path;
        i.vendorId = d->vendor_id;
        i.productId = d->product_id;
        i.usagePage = d->usage_page;
        i.usage = d->usage;
        out.push_back(std::move(i));
    }
    hid_free_enumeration(list);
    return out;
}

std::optional<std::vector<std::string>> HidapiEnumerator::paths()
{
    std::optional<std::vector<HidInterface>> all = enumerateAll();
    if (!all) {
        // Dropping the old list keeps describe() from answering with devices from an earlier
        // enumeration.
        m_collections.clear();
        return std::nullopt;
    }
    m_collections = std::move(*all);
    std::vector<std::string> out;
    for (const HidInterface &i : m_collections) {
        // Keeps first-seen order: three collections on one node and one on another give two paths.
        if (std::find(out.begin(), out.end(), i.path) == out.end())
            out.push_back(i.path);
    }
    return out;
}

std::vector<HidInterface> HidapiEnumerator::describe(const std::string &path)
{
    const auto onPath = [&path](const HidInterface &i) { return i.path == path; };
    if (std::none_of(m_collections.begin(), m_collections.end(), onPath)) {
        // A successful lookup replaces the whole list; a failed one leaves it as it was.
        if (std::optional<std::vector<HidInterface>> all = enumerateAll())
            m_collections = std::move(*all);
    }
    std::vector<HidInterface> out;
    std::copy_if(m_collections.begin(), m_collections.end(), std::back_inserter(out), onPath);
    return out;
}
