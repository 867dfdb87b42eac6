#include "tapfit_app/RepaintPolicy.h"

void RepaintPolicy::framePainted(const Snapshot &before, const Snapshot &after, bool perFrameOutput)
{
    if (perFrameOutput) {
        m_dirty = true;
        m_history.clear();
        return;
    }
    // A frame that left the state as it found it: the next ones repeat it.
    if (before == after && !after.effect) {
        m_dirty = false;
        m_history.clear();
        return;
    }
    if (m_history.empty() || !(m_history.back() == before)) {
        m_history.clear();
        m_history.push_back(before);
    }
    // A cycle: back to a state seen since the last input, with nothing
    // drawn differently and no file opened on the way.
    for (std::size_t i = 0; i < m_history.size(); ++i) {
        if (!(m_history[i] == after))
            continue;
        bool quiet = !after.effect;
        for (std::size_t k = i; k < m_history.size() && quiet; ++k)
            quiet = m_history[k].visible == after.visible && !m_history[k].effect;
        if (quiet) {
            m_dirty = false;
            m_history.clear();
            return;
        }
        break;
    }
    m_history.push_back(after);
    if (static_cast<int>(m_history.size()) > kHistory)
        m_history.erase(m_history.begin());
    m_dirty = true;
}
