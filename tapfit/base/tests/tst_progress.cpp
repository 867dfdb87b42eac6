/*
 * Checks a progress dialog that wraps round and the thread object that owns one together with the
 * timer that steps it. The tests rely on a split: the dialog and timer stay in the creating thread
 * and need its event loop, while the thread itself can finish without them. A test that expects
 * steps must therefore let events run, and one that only waits for the thread need not.
 */
#include "tapfit_base/ProgressBar.h"
#include "tapfit_base/UpdateBar.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void stepping_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("expected");
        QTest::newRow("four steps") << 0 << 100 << 0 << 4 << 4;
        QTest::newRow("reaches maximum") << 0 << 100 << 0 << 100 << 100;
        // Stepping from the maximum lands on the minimum, so a round is 101 steps: step 100 gives
        // 100 and step 101 gives 0.
        QTest::newRow("starts over") << 0 << 100 << 0 << 101 << 0;
        // Step 101 is back at 0 and four more give 4.
        QTest::newRow("second round") << 0 << 100 << 0 << 105 << 4;
        // The wrap goes to the minimum, not to zero: 10, 11, 12, then 10 again.
        QTest::newRow("other range") << 10 << 12 << 10 << 3 << 10;
    }

    void stepping()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, start);
        QFETCH(int, steps);
        QFETCH(int, expected);
        ProgressBar bar;
        bar.setRange(minimum, maximum);
        bar.setValue(start);
        bar.show();
        for (int i = 0; i < steps; ++i)
            bar.stepOne();
        QCOMPARE(bar.value(), expected);
        // Cycling past the maximum neither resets nor hides the dialog.
        QVERIFY(bar.isVisible());
    }

    void shownOnConstruction()
    {
        UpdateBar u;
        ProgressBar *bar = u.dialog();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        // Without a parent, Qt's object tree will not delete the dialog; deletedWhileSleeping
        // checks that it goes with its UpdateBar.
        QVERIFY(!bar->parent());
        // Qt grows the height to fit the dialog's contents on show.
        QCOMPARE(bar->width(), 250);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QVERIFY(u.timer()->isActive());
        QCOMPARE(u.timer()->interval(), 500);
        QVERIFY(!u.isRunning());
    }

    void titleAndSize_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("start-up") << "Initial parameter , don't touch , thank you" << QSize(500, 20);
        QTest::newRow("write-back") << "Updating , don't worry~" << QSize(250, 20);
    }

    void titleAndSize()
    {
        QFETCH(QString, title);
        QFETCH(QSize, size);
        UpdateBar u;
        u.setTitle(title);
        u.setSize(size.width(), size.height());
        QCOMPARE(u.dialog()->windowTitle(), title);
        QCOMPARE(u.dialog()->size(), size);
    }

    void timerStepsOnGuiThread()
    {
        UpdateBar u;
        u.start();
        // The timer belongs to the creating thread; events must run for it.
        QTRY_VERIFY_WITH_TIMEOUT(u.dialog()->value() >= 2, 20000);
        // wait() returns false on timeout, so a thread that never ends fails here instead of
        // hanging the test.
        QVERIFY(u.wait(20000));
        QCOMPARE(u.timer()->thread(), QThread::currentThread());
        QCOMPARE(u.dialog()->thread(), QThread::currentThread());
    }

    void threadOnlySleeps()
    {
        UpdateBar u;
        // The spy is connected directly and counts in the emitting thread, so no event loop is
        // needed before the count is read.
        QSignalSpy finished(&u, &QThread::finished);
        u.start();
        QVERIFY(u.wait(20000));
        QCOMPARE(finished.count(), 1);
    }

    void deletedWhileSleeping()
    {
        // Deleting right after start waits for the sleep instead of aborting.
        auto *u = new UpdateBar;
        // QPointer turns null when the dialog is destroyed, which makes the deletion visible after
        // u is gone.
        QPointer<ProgressBar> bar = u->dialog();
        u->start();
        delete u;
        QVERIFY(bar.isNull());
    }
};

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
