/*
 * Tracks a user's change from the moment it is made until it is written. thresholdMoved and
 * optionChosen mark it as waiting, tick or takePending hands it out, writeStarted sets the
 * record's busy flag, and applyEnded clears the flag or leaves it set for the reload that follows.
 * While m_reloading is set, no change is accepted or handed out, and plug events are only noted
 * for reloadEnded.
 */
#include "touchtune_core/DialogLogic.h"

#include "touchtune_core/DeviceRecord.h"

#include <utility>

namespace touchtune {

DialogLogic::DialogLogic(DeviceRecord &record, Clock clock)
    : m_record(record)
    , m_clock(std::move(clock))
{
    // No change yet: an option chosen first is due at the next tick.
    m_lastChange = m_clock() - kApplyDelayMs - 1;
}

bool DialogLogic::usable() const
{
    return !m_reloading && !m_closing && m_record.present == 1 && m_record.busy == 0;
}

void DialogLogic::writeStarted()
{
    m_record.busy = 1;
}

bool DialogLogic::applyEnded(AfterApply after, bool reached, bool needsReload)
{
    const bool reload = after == AfterApply::Reload || (after == AfterApply::ReloadOnFailure && !reached);
    // On true, busy stays set, so the controls cannot become usable between the write and the
    // reload.
    if (reload && needsReload)
        return true;
    m_record.busy = 0;
    return false;
}

void DialogLogic::choiceRefused()
{
    if (!m_reloading)
        m_record.busy = 0;
}

bool DialogLogic::calibrateRefused() const
{
    // tick sets busy while our own change still waits, so busy counts as someone else's work only
    // when nothing is pending.
    return m_record.present != 1 || (m_record.busy != 0 && !m_pending);
}

bool DialogLogic::undoRefused() const
{
    return !usable() || m_pending;
}

bool DialogLogic::thresholdMoved(int value, int stored, bool usable)
{
    if (!usable || m_reloading || value == stored)
        return false;
    m_pending = true;
    m_lastChange = m_clock();
    return true;
}

DialogLogic::OptionVerdict DialogLogic::optionChosen(int index, bool usable, bool valid)
{
    if (!usable || m_reloading || index < 0 || index > 2)
        return OptionVerdict::Refused;
    if (!valid)
        return OptionVerdict::ReadFailed;
    // m_lastChange is left alone, so the option is due at the next tick unless the threshold moved
    // within the last 2000 ms.
    m_pending = true;
    m_chosenOption = index;
    return OptionVerdict::Chosen;
}

DialogLogic::TickAction DialogLogic::tick()
{
    if (!m_pending || m_reloading)
        return TickAction::Nothing;
    // Unsigned subtraction survives the clock's wrap: a change at 4294967000 and a tick at 1704
    // give 2000, which still shows the wait, and 2001 applies.
    const std::uint32_t elapsed = m_clock() - m_lastChange;
    if (elapsed > kApplyDelayMs) {
        takePending();
        return TickAction::Apply;
    }
    if (elapsed > kWaitNoticeMs) {
        m_record.busy = 1;
        return TickAction::ShowWait;
    }
    return TickAction::Nothing;
}

bool DialogLogic::takePending()
{
    if (!m_pending || m_reloading)
        return false;
    // Taken once: the same change is never applied twice.
    m_pending = false;
    m_takenOption = m_chosenOption;
    m_chosenOption = -1;
    return true;
}

void DialogLogic::discardPending()
{
    m_pending = false;
    m_chosenOption = -1;
}

bool DialogLogic::plugEvent(HotplugEvent event, int present)
{
    if (m_reloading) {
        m_missedArrival = m_missedArrival || event == HotplugEvent::Arrival;
        m_missedRemoval = m_missedRemoval || event == HotplugEvent::Removal;
        return false;
    }
    return HotplugPolicy::shouldReload(event, present);
}

void DialogLogic::reloadStarted()
{
    m_reloading = true;
    m_missedArrival = false;
    m_missedRemoval = false;
}

bool DialogLogic::reloadEnded(int present)
{
    m_reloading = false;
    // An arrival or removal during the reload may have come after its search.
    const bool again = (m_missedArrival && HotplugPolicy::shouldReload(HotplugEvent::Arrival, present))
                       || (m_missedRemoval && HotplugPolicy::shouldReload(HotplugEvent::Removal, present));
    m_missedArrival = false;
    m_missedRemoval = false;
    return again;
}

} // namespace touchtune
