// The settings dialog's decisions, apart from its widgets: when a threshold
// change is applied (2 s after the last move, "Wait..." from 1.4 s), which
// option choices are taken, when the controls take input and the record is
// held busy, which clicks are refused, whether an apply is followed by a
// reload, and plug events that came while a reload ran. Time comes from an
// injected clock so the rules are tested alone.
#pragma once

#include "touchtune_discovery/HotplugPolicy.h"

class DeviceRecord;

#include <cstdint>
#include <functional>

namespace touchtune {

class DialogLogic
{
public:
    // How long after the last threshold change it is applied, and when
    // "Wait..." shows before that.
    static constexpr std::uint32_t kApplyDelayMs = 2000;
    static constexpr std::uint32_t kWaitNoticeMs = 1400;

    // Milliseconds of a monotonic clock, wrapping at 32 bits.
    using Clock = std::function<std::uint32_t()>;
    // The record's busy flag is held here; present is read.
    DialogLogic(DeviceRecord &record, Clock clock);

    // The controls take input: a controller read, nothing under way, the
    // window not closing.
    bool usable() const;
    // The window is closing: no new reload or apply starts.
    void closeStarted() { m_closing = true; }
    bool isClosing() const { return m_closing; }

    // The user moved the threshold to `value` while the record holds
    // `stored`; `usable` tells whether the controls take input. True when it
    // is a change to apply (the caller stores it in the record).
    bool thresholdMoved(int value, int stored, bool usable);

    enum class OptionVerdict
    {
        Refused,    // no controller, or a change under way
        ReadFailed, // the option's record was not valid at the last load
        Chosen      // taken: applied at the next due tick, its box after the write
    };
    OptionVerdict optionChosen(int index, bool usable, bool valid);

    enum class TickAction
    {
        Nothing,
        ShowWait, // "Wait..." and the controls stop taking input
        Apply     // the change is taken: apply it now
    };
    // One tick of the dialog's timer. From ShowWait on the record is busy.
    TickAction tick();

    // An apply of the taken change or a restore begins: the record is busy.
    void writeStarted();
    // What follows an apply.
    enum class AfterApply
    {
        Reload,          // read the chips again
        ReloadOnFailure, // only when the apply did not reach the controller
        Nothing          // the window is closing
    };
    // The apply has ended: true when the chips are to be read again (the
    // reload then owns the record); else the record is free.
    bool applyEnded(AfterApply after, bool reached, bool needsReload);
    // A refused option click's box has closed: the record is free again
    // unless a reload started meanwhile owns it.
    void choiceRefused();
    // Calibrate is refused without a controller or while someone else's
    // change runs; a change of our own that waits is applied first.
    bool calibrateRefused() const;
    // Undo is refused when the controls take no input or a change waits
    // (it would be written over the restored values).
    bool undoRefused() const;

    // Takes the waiting change at once (before Calibrate or closing); false
    // when there is none.
    bool takePending();
    // The option chosen for the change last taken, -1 for none.
    int takenOption() const { return m_takenOption; }
    // Drops a waiting change: the controller it was meant for is gone or was
    // read again.
    void discardPending();
    bool hasPending() const { return m_pending; }
    std::uint32_t lastChangeTick() const { return m_lastChange; }

    // A plug event. True when it asks for a reload now; during a reload it is
    // kept for reloadEnded().
    bool plugEvent(HotplugEvent event, int present);
    void reloadStarted();
    // The reload has ended with `present`: true when an event that came
    // meanwhile asks for another.
    bool reloadEnded(int present);
    bool isReloading() const { return m_reloading; }

private:
    DeviceRecord &m_record;
    Clock m_clock;
    bool m_closing = false;
    bool m_pending = false;
    std::uint32_t m_lastChange = 0;
    int m_chosenOption = -1;
    int m_takenOption = -1;
    bool m_reloading = false;
    bool m_missedArrival = false;
    bool m_missedRemoval = false;
};

} // namespace touchtune
