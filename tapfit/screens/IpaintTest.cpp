/*
 * Deletes the owned elements on replacement and in the destructor.
 */
#include "tapfit_screens/IpaintTest.h"

IpaintTest::~IpaintTest()
{
    qDeleteAll(m_elements);
}

void IpaintTest::setElements(const QList<IpaintTable *> &elements)
{
    qDeleteAll(m_elements);
    m_elements = elements;
}
