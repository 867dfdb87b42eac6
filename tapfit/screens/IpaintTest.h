#pragma once

#include "IpaintTable.h"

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
    void setId(int id) { m_id = id; }
    int id() const { return m_id; }

    // Takes ownership of the elements; called once, right after construction.
    void setElements(const QList<IpaintTable *> &elements);
    const QList<IpaintTable *> &elements() const { return m_elements; }

protected:
    int m_id = 0;
    QList<IpaintTable *> m_elements;
};
