#pragma once

#include "tapfit_base/ScreenMode.h"
#include "tapfit_screens/IpaintTable.h"

#include <QList>

// A whole screen: owns the elements it paints.
class IpaintTest : public IpaintTable
{
public:
    IpaintTest() = default;
    IpaintTest(const IpaintTest &) = delete;
    IpaintTest &operator=(const IpaintTest &) = delete;
    ~IpaintTest() override;

    // The mode the test was made for.
    void setId(ScreenMode id) { m_id = id; }
    ScreenMode id() const { return m_id; }

    // Takes ownership of the elements; called once, right after construction.
    void setElements(const QList<IpaintTable *> &elements);
    const QList<IpaintTable *> &elements() const { return m_elements; }

protected:
    ScreenMode m_id = ScreenMode::Unset;
    QList<IpaintTable *> m_elements;
};
