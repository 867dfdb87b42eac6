// A scripted HID list for the search logic: a set of collections, paths that
// cannot be queried, or no list at all.
#pragma once

#include "touchtune_discovery/IHidEnumerator.h"

#include <algorithm>
#include <set>

class FakeHidEnumerator : public IHidEnumerator
{
public:
    std::vector<HidInterface> collections;
    std::set<std::string> unqueryable;
    bool listAvailable = true;
    int describeCalls = 0;

    std::optional<std::vector<std::string>> paths() override
    {
        if (!listAvailable)
            return std::nullopt;
        std::vector<std::string> out;
        for (const HidInterface &i : collections)
            if (std::find(out.begin(), out.end(), i.path) == out.end())
                out.push_back(i.path);
        return out;
    }

    std::vector<HidInterface> describe(const std::string &path) override
    {
        ++describeCalls;
        std::vector<HidInterface> out;
        if (unqueryable.count(path))
            return out;
        for (const HidInterface &i : collections)
            if (i.path == path)
                out.push_back(i);
        return out;
    }
};
