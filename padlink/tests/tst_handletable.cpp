// Handle numbers: never 0, not reused while the count runs, wrapping past
// INT_MAX to the lowest free number.
#include "HandleTable.h"

#include <QtTest>

#include <limits>

using padlink::HandleTable;

class TestHandleTable : public QObject
{
    Q_OBJECT

private slots:
    void closedNumbersAreNotReused()
    {
        HandleTable t;
        const int a = t.add(nullptr);
        const int b = t.add(nullptr);
        QCOMPARE(a, 1);
        QCOMPARE(b, 2);
        QVERIFY(t.remove(a));
        QCOMPARE(t.add(nullptr), 3);
        QVERIFY(!t.remove(a));
    }

    void wrapsPastTheLargestToFreeNumbers()
    {
        const int max = std::numeric_limits<int>::max();
        HandleTable t(max - 1);
        QCOMPARE(t.add(nullptr), max - 1);
        QCOMPARE(t.add(nullptr), max);
        QCOMPARE(t.add(nullptr), 1);
        QCOMPARE(t.add(nullptr), 2);
        // Still open numbers are skipped after the wrap.
        HandleTable u(max);
        QCOMPARE(u.add(nullptr), max);
        QVERIFY(u.remove(max));
        QCOMPARE(u.add(nullptr), 1);
        QCOMPARE(u.add(nullptr), 2);
        QVERIFY(u.remove(1));
        for (int i = 3; i < 10; ++i)
            QCOMPARE(u.add(nullptr), i);
    }
};

QTEST_GUILESS_MAIN(TestHandleTable)
#include "tst_handletable.moc"
