// The controller emulator as the one HID interface there is: present while its
// socket exists and accepts a connection; its ids come from the emulator's
// identify answer.
#pragma once

#include "touchtune_discovery/IHidEnumerator.h"

class EmulatorEnumerator : public IHidEnumerator
{
public:
    explicit EmulatorEnumerator(std::string socketPath, int timeoutMs = 2000);

    std::optional<std::vector<std::string>> paths() override;
    std::vector<HidInterface> describe(const std::string &path) override;

private:
    std::string m_socketPath;
    int m_timeoutMs;
};
