// The progress dialog shown while the menu talks to the controller.
#pragma once

#include "tapfit_controller/InitialP.h"

#include <memory>

class UpdateBar;

class ProgressDisplay : public IInitialProgress
{
public:
    // `startThread`: run the display's thread (it only sleeps 500 ms, and
    // deleting the display waits for it).
    explicit ProgressDisplay(bool startThread = true);
    ~ProgressDisplay() override;

    void start(const std::string &title, int width, int height) override;
    void finish() override;

    UpdateBar *bar() const { return m_bar.get(); }

private:
    bool m_startThread;
    std::unique_ptr<UpdateBar> m_bar;
};
