// HID interfaces of the hidraw devices, through hidapi.
#pragma once

#include "touchtune_discovery/IHidEnumerator.h"

class HidapiEnumerator : public IHidEnumerator
{
public:
    std::optional<std::vector<std::string>> paths() override;
    // Served from the list that paths() fetched; a path not in it is looked up anew.
    std::vector<HidInterface> describe(const std::string &path) override;

private:
    std::optional<std::vector<HidInterface>> enumerateAll();

    std::vector<HidInterface> m_collections;
};
