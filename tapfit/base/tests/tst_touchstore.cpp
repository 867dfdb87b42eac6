/*
 * Checks the process-wide touch store and the register of the current screen mode. Simulated
 * touches go to a window, which passes them to the store, and the tests read back the last event
 * type and the list of points. The store keeps its state between events, so it is reset before
 * every test and the order of the touches within a test matters. The mode register is a separate
 * single object that this reset does not touch.
 */
#include "TouchWindow.h"
#include "tapfit_base/IExam.h"
#include "tapfit_base/TestMgr.h"
#include "tapfit_base/TouchStore.h"

#include <QTouchDevice>
#include <QWidget>
#include <QtTest>

class TestTouchStore : public QObject
{
    Q_OBJECT

private:
    // Simulated device shared by all the tests; initTestCase creates it before the first one runs.
    QTouchDevice *m_device = nullptr;

private slots:
    void initTestCase() { m_device = QTest::createTouchDevice(); }
    // Every test starts from a store that has seen no touch, in any order.
    void init() { TouchStore::instance()->resetForTest(); }

    void emptyBeforeAnyTouch()
    {
        // 0 is QEvent::None, which no real touch event carries.
        QCOMPARE(TouchStore::instance()->lastEventType(), 0);
        QVERIFY(TouchStore::instance()->points().isEmpty());
    }

    // One store for the process: what a window feeds it, every screen sees.
    void oneStoreForTheProcess()
    {
        // Taken before the window exists, to show that the window feeds this same object and not
        // one of its own.
        TouchStore *seenBefore = TouchStore::instance();
        TouchWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The temporary sequence sends its event when it is destroyed at the end of the statement,
        // so the next line already sees the result.
        QTest::touchEvent(&w, m_device).press(0, QPoint(40, 50), &w);
        QCOMPARE(seenBefore->points().size(), 1);
        QCOMPARE(TouchStore::instance()->points().at(0).pos(), QPointF(40, 50));
        // Lifts the finger so that Qt does not carry an unfinished touch into the next test.
        QTest::touchEvent(&w, m_device).release(0, QPoint(40, 50), &w);
    }

    void followsTouchEvents()
    {
        TouchStore *store = TouchStore::instance();
        TouchWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QTest::touchEvent(&w, m_device).press(0, QPoint(100, 120), &w);
        QCOMPARE(store->lastEventType(), int(QEvent::TouchBegin));
        QCOMPARE(store->points().size(), 1);
        QCOMPARE(store->points().at(0).state(), Qt::TouchPointPressed);
        QCOMPARE(store->points().at(0).pos(), QPointF(100, 120));

        // One event with both fingers. Finger 1 is new, but finger 0 is already down, so Qt sends
        // an update and not a second begin.
        QTest::touchEvent(&w, m_device).move(0, QPoint(110, 130), &w).press(1, QPoint(300, 200), &w);
        QCOMPARE(store->lastEventType(), int(QEvent::TouchUpdate));
        QCOMPARE(store->points().size(), 2);

        // Both fingers go up in one event; with one still down, it would be an update and not the
        // end.
        QTest::touchEvent(&w, m_device).release(0, QPoint(110, 130), &w).release(1, QPoint(300, 200), &w);
        QCOMPARE(store->lastEventType(), int(QEvent::TouchEnd));
        // The released points stay until the next touch event.
        const auto released = store->points();
        QCOMPARE(released.size(), 2);
        for (const auto &tp : released)
            QCOMPARE(tp.state(), Qt::TouchPointReleased);
        QCOMPARE(store->points().size(), 2);

        // Clearing drops the points only; the last event type stays.
        store->clearPoints();
        QVERIFY(store->points().isEmpty());
        QCOMPARE(store->lastEventType(), int(QEvent::TouchEnd));

        // A new touch replaces the list.
        QTest::touchEvent(&w, m_device).press(3, QPoint(10, 10), &w);
        QCOMPARE(store->points().size(), 1);
        QCOMPARE(store->points().at(0).state(), Qt::TouchPointPressed);
        QCOMPARE(store->lastEventType(), int(QEvent::TouchBegin));
        QTest::touchEvent(&w, m_device).release(3, QPoint(10, 10), &w);
    }

    void pointsIsACopy()
    {
        TouchStore *store = TouchStore::instance();
        QList<QTouchEvent::TouchPoint> list;
        QTouchEvent::TouchPoint tp(5);
        tp.setState(Qt::TouchPointMoved);
        tp.setPos(QPointF(1, 2));
        list << tp;
        QTouchEvent ev(QEvent::TouchUpdate, m_device, Qt::NoModifier, Qt::TouchPointMoved, list);
        // Handed over directly, without a window, so that the id and state are exactly those set
        // above.
        store->handleTouchEvent(&ev);
        auto copy = store->points();
        // Emptying the returned list must not reach the store, which still holds point 5.
        copy.clear();
        QCOMPARE(store->points().size(), 1);
        QCOMPARE(store->points().at(0).id(), 5);
        store->clearPoints();
    }

    void modeRegister()
    {
        TestMgr *mgr = TestMgr::instance();
        mgr->setMode(ScreenMode::Calibration);
        QCOMPARE(mgr->mode(), ScreenMode::Calibration);
        mgr->setMode(ScreenMode::NoChoice);
        QCOMPARE(mgr->mode(), ScreenMode::NoChoice);
        mgr->setMode(ScreenMode::Settings);
        // Asks for the instance again to show that the mode belongs to the one shared object.
        QCOMPARE(TestMgr::instance()->mode(), ScreenMode::Settings);
    }

    void modeRegisterIsAnExam()
    {
        QObject *o = TestMgr::instance();
        QVERIFY(qobject_cast<IExam *>(o));
        // Without its own Q_OBJECT, IExam would report the name of its base class here.
        QCOMPARE(QString(IExam::staticMetaObject.className()), QStringLiteral("IExam"));
        QCOMPARE(QString(o->metaObject()->superClass()->className()), QStringLiteral("IExam"));
    }
};

QTEST_MAIN(TestTouchStore)
#include "tst_touchstore.moc"
