// The settings dialog's rules without a window: the threshold debounce on
// a clock the test moves, the option rules, a change taken only once, plug
// events that come while a reload runs, when the controls take input, the
// record's busy flag, the refusals and the reload after an apply.
#include "touchtune_core/DialogLogic.h"
#include "touchtune_core/DeviceRecord.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace touchtune;
using Tick = DialogLogic::TickAction;
using Verdict = DialogLogic::OptionVerdict;
using After = DialogLogic::AfterApply;

// The debounce table has a column of type QList<DialogLogic::TickAction>. Qt builds the list's
// metatype from that of its element, so the element type has to be declared here, at namespace
// scope and ahead of the addColumn calls that use it.
Q_DECLARE_METATYPE(DialogLogic::TickAction)
Q_DECLARE_METATYPE(DialogLogic::AfterApply)

class TestDialogLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void debounce_data();
    void debounce();
    void moveNotTaken_data();
    void moveNotTaken();
    void options_data();
    void options();
    void optionChosenFirstIsDueAtTheNextTick_data();
    void optionChosenFirstIsDueAtTheNextTick();
    void changeIsTakenOnce();
    void takePendingBeforeCalibrateOrClose();
    void discardedChangeIsNotApplied();
    void plugEventsDuringAReload_data();
    void plugEventsDuringAReload();
    void usable_data();
    void usable();
    void waitNoticeHoldsTheRecord();
    void applyEnded_data();
    void applyEnded();
    void choiceRefused_data();
    void choiceRefused();
    void refusals_data();
    void refusals();

private:
    // Declared before m_record on purpose: members are built in declaration order, and the
    // record's log path is taken from this directory. On destruction the order reverses, so the
    // record goes while its directory still exists.
    QTemporaryDir m_logDir;
    // One record serves the whole test object, so what one row writes into it is still there for
    // the next; init() puts back the two fields that the rules depend on.
    DeviceRecord m_record{m_logDir.filePath(QStringLiteral("dialoglogic.log"))};
    // The time in milliseconds that the logic under test reads. init() does not reset it, so a
    // test that depends on time sets it first.
    std::uint32_t m_now = 0;
    DialogLogic::Clock clock()
    {
        // The closure captures the test object and not the value, so each assignment to m_now
        // moves the time for a DialogLogic that already exists.
        return [this] { return m_now; };
    }
};

// Runs before each test function and each data row. It restores "read and idle", since rows such
// as those of usable() leave present at 0 or 2, or busy at 1, in the shared record.
void TestDialogLogic::init()
{
    QVERIFY(m_logDir.isValid());
    m_record.present = 1;
    m_record.busy = 0;
}

void TestDialogLogic::debounce_data()
{
    // Moves at the given times, then ticks every 500 ms from `firstTick`;
    // the action of each tick.
    QTest::addColumn<QList<quint32>>("moves");
    QTest::addColumn<quint32>("firstTick");
    QTest::addColumn<QList<DialogLogic::TickAction>>("ticks");
    // Moved at 1000, ticks at 1500, 2000, 2500, 3000, 3500 and 4000. The move's age is then 500,
    // 1000, 1500, 2000, 2500 and 3000 ms: Wait... shows from 1500 on, an age of exactly 2000 is
    // not yet enough for the apply, and after the apply the last tick finds nothing left.
    QTest::newRow("one move: Wait... after 1.4 s, the apply after 2 s")
        << QList<quint32>{1000} << 1500u
        << QList<Tick>{Tick::Nothing, Tick::Nothing, Tick::ShowWait, Tick::ShowWait, Tick::Apply, Tick::Nothing};
    // The second move restarts the wait. The tick at 2500 is 1500 ms after the first move but only
    // 500 ms after the second, so it must give Nothing; the apply comes at 4500, 2500 ms after the
    // second move.
    QTest::newRow("two moves 1 s apart: one apply 2.0-2.5 s after the second")
        << QList<quint32>{1000, 2000} << 2500u
        << QList<Tick>{Tick::Nothing, Tick::Nothing, Tick::ShowWait, Tick::ShowWait, Tick::Apply, Tick::Nothing};
    // The move is 512 ms before the 32-bit counter wraps. The first tick is still 12 ms short of
    // the wrap, the second reads 488. The unsigned difference stays right, 1000 ms at that tick,
    // so the actions match those of the first row.
    QTest::newRow("across the 32-bit wrap")
        << QList<quint32>{0xFFFFFE00u} << 0xFFFFFE00u + 500u
        << QList<Tick>{Tick::Nothing, Tick::Nothing, Tick::ShowWait, Tick::ShowWait, Tick::Apply};
}

void TestDialogLogic::debounce()
{
    QFETCH(QList<quint32>, moves);
    QFETCH(quint32, firstTick);
    QFETCH(QList<DialogLogic::TickAction>, ticks);
    // The logic is built 100 ms before the first move, so that the move's time differs from the
    // time of construction and the lastChangeTick() check below can tell them apart.
    m_now = moves.first() - 100;
    DialogLogic logic(m_record, clock());
    int value = 10;
    for (quint32 at : moves) {
        m_now = at;
        // The value goes 11, 12 against a stored 10. It has to differ from the stored value on
        // each pass, or the move would be turned down.
        QVERIFY(logic.thresholdMoved(++value, 10, true));
        QCOMPARE(logic.lastChangeTick(), at);
    }
    QList<Tick> seen;
    for (int i = 0; i < ticks.size(); ++i) {
        // Computed in quint32, so the tick times wrap just as the clock does in the row that
        // crosses the wrap.
        m_now = firstTick + quint32(i) * 500u;
        seen << logic.tick();
    }
    // The actions are collected first and compared as one list, so that a tick which comes too
    // early or too late is judged within the whole sequence.
    QCOMPARE(seen, ticks);
    QVERIFY(!logic.hasPending());
    // A threshold move carries no option, which takenOption() reports as -1.
    QCOMPARE(logic.takenOption(), -1);
}

void TestDialogLogic::moveNotTaken_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("usable");
    QTest::newRow("the value the record holds") << 12 << 12 << true;
    QTest::newRow("controls not usable (absent or busy)") << 13 << 12 << false;
}

void TestDialogLogic::moveNotTaken()
{
    QFETCH(int, value);
    QFETCH(int, stored);
    QFETCH(bool, usable);
    m_now = 5000;
    DialogLogic logic(m_record, clock());
    // Kept from the logic itself, so the test does not depend on which tick a newly built
    // DialogLogic starts with.
    const std::uint32_t before = logic.lastChangeTick();
    QVERIFY(!logic.thresholdMoved(value, stored, usable));
    QVERIFY(!logic.hasPending());
    QCOMPARE(logic.lastChangeTick(), before);
    // 15 s after the move, far past the 2 s wait: had the refused move been remembered, this tick
    // would give Apply.
    m_now = 20000;
    QCOMPARE(logic.tick(), Tick::Nothing);
}

void TestDialogLogic::options_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("verdict");
    QTest::newRow("chosen") << 1 << true << true << int(Verdict::Chosen);
    QTest::newRow("record not valid") << 2 << true << false << int(Verdict::ReadFailed);
    QTest::newRow("not usable") << 0 << false << true << int(Verdict::Refused);
    // Both reasons to say no hold here. Refused has to win, so usability must be checked before
    // the record's validity; the other order would give ReadFailed.
    QTest::newRow("not usable and not valid: refused first") << 0 << false << false << int(Verdict::Refused);
    // Options are numbered 0 to 2, so 3 is the first index past the end. It is refused even with a
    // usable and valid record.
    QTest::newRow("index out of range") << 3 << true << true << int(Verdict::Refused);
}

void TestDialogLogic::options()
{
    QFETCH(int, index);
    QFETCH(bool, usable);
    QFETCH(bool, valid);
    QFETCH(int, verdict);
    DialogLogic logic(m_record, clock());
    QCOMPARE(int(logic.optionChosen(index, usable, valid)), verdict);
    const bool chosen = verdict == int(Verdict::Chosen);
    QCOMPARE(logic.hasPending(), chosen);
    // The clock has not moved since the choice, and the apply is due all the same: with no
    // threshold move waiting, an option needs no debounce.
    QCOMPARE(logic.tick(), chosen ? Tick::Apply : Tick::Nothing);
    QCOMPARE(logic.takenOption(), chosen ? index : -1);
}

void TestDialogLogic::optionChosenFirstIsDueAtTheNextTick_data()
{
    // Opening times where 32-bit arithmetic is delicate. At 0 and 1999 a point 2000 ms earlier
    // lies below zero. From 0xFFFFFF00, 256 ms before the wrap, the choice comes before the wrap
    // and the tick after it, at 244. At 0x80000000 a signed reading changes sign.
    QTest::addColumn<quint32>("opened");
    QTest::newRow("tick 0") << 0u;
    QTest::newRow("tick 1999") << 1999u;
    QTest::newRow("just before the wrap") << 0xFFFFFF00u;
    QTest::newRow("middle") << 0x80000000u;
}

void TestDialogLogic::optionChosenFirstIsDueAtTheNextTick()
{
    QFETCH(quint32, opened);
    m_now = opened;
    DialogLogic logic(m_record, clock());
    m_now = opened + 100;
    QCOMPARE(logic.optionChosen(2, true, true), Verdict::Chosen);
    m_now = opened + 500;
    // Only 400 ms have passed since the choice, an age at which a threshold move would still give
    // Nothing. The first change after opening must not be held back by the time of opening.
    QCOMPARE(logic.tick(), Tick::Apply);
    QCOMPARE(logic.takenOption(), 2);
}

void TestDialogLogic::changeIsTakenOnce()
{
    // An option chosen while a threshold move waits: one apply carries both,
    // and nothing is applied again afterwards.
    m_now = 1000;
    DialogLogic logic(m_record, clock());
    QVERIFY(logic.thresholdMoved(20, 15, true));
    m_now = 1500;
    // The choice joins the waiting move without restarting or cutting short its wait. The ticks
    // below show both: 2500 gives ShowWait where a lone option would give Apply, and 3100 gives
    // Apply, 2100 ms after the move but only 1600 ms after the choice.
    QCOMPARE(logic.optionChosen(0, true, true), Verdict::Chosen);
    m_now = 2500;
    QCOMPARE(logic.tick(), Tick::ShowWait);   // the move's 2 s still run
    m_now = 3100;
    QCOMPARE(logic.tick(), Tick::Apply);
    QCOMPARE(logic.takenOption(), 0);
    // Ticks on to 59.6 s, so that a change left behind with any longer delay in that span would
    // show up as a second apply.
    for (std::uint32_t at = 3600; at < 60000; at += 500) {
        m_now = at;
        QCOMPARE(logic.tick(), Tick::Nothing);
    }
    QVERIFY(!logic.takePending());
    // The next change has no option of its own.
    QVERIFY(logic.thresholdMoved(21, 20, true));
    QVERIFY(logic.takePending());
    // takenOption() describes the latest take only. It still held 0 from the apply above, and
    // taking a plain threshold move must put it back to -1, or the old option would be written
    // again.
    QCOMPARE(logic.takenOption(), -1);
}

void TestDialogLogic::takePendingBeforeCalibrateOrClose()
{
    m_now = 1000;
    DialogLogic logic(m_record, clock());
    QVERIFY(!logic.takePending());
    QVERIFY(logic.thresholdMoved(7, 6, true));
    m_now = 1200;   // 0.2 s later: taken at once
    // takePending() does not look at the debounce: the caller is about to calibrate or close and
    // cannot wait for a tick.
    QVERIFY(logic.takePending());
    QVERIFY(!logic.hasPending());
    // 4 s after the move. A change handed out by takePending() must not come back through tick()
    // as well.
    m_now = 5000;
    QCOMPARE(logic.tick(), Tick::Nothing);
}

void TestDialogLogic::discardedChangeIsNotApplied()
{
    DialogLogic logic(m_record, clock());
    QCOMPARE(logic.optionChosen(1, true, true), Verdict::Chosen);
    logic.discardPending();
    // Without the discard this tick would give Apply, since an option is due at once.
    QCOMPARE(logic.tick(), Tick::Nothing);
    QVERIFY(!logic.takePending());
}

void TestDialogLogic::plugEventsDuringAReload_data()
{
    // Held as int, so HotplugEvent needs no metatype; the test casts the values back.
    QTest::addColumn<QList<int>>("during");   // HotplugEvent values seen during the reload
    QTest::addColumn<int>("presentAfter");
    QTest::addColumn<bool>("again");
    const int arrival = int(HotplugEvent::Arrival);
    const int removal = int(HotplugEvent::Removal);
    const int other = int(HotplugEvent::Other);
    QTest::newRow("nothing came") << QList<int>{} << 1 << false;
    // An event missed during a reload asks for another one only if the result contradicts it: an
    // arrival while the record says absent, or a removal while it says present. When the result
    // agrees with the event, the reload already saw the change.
    QTest::newRow("arrival, still absent after the reload") << QList<int>{arrival} << 0 << true;
    QTest::newRow("arrival, present after the reload") << QList<int>{arrival} << 1 << false;
    QTest::newRow("removal, present after the reload") << QList<int>{removal} << 1 << true;
    QTest::newRow("removal, absent after the reload") << QList<int>{removal} << 0 << false;
    QTest::newRow("removal and arrival, absent") << QList<int>{removal, arrival} << 0 << true;
    QTest::newRow("other events only") << QList<int>{other, other} << 0 << false;
}

void TestDialogLogic::plugEventsDuringAReload()
{
    QFETCH(QList<int>, during);
    QFETCH(int, presentAfter);
    QFETCH(bool, again);
    DialogLogic logic(m_record, clock());
    QVERIFY(logic.plugEvent(HotplugEvent::Removal, 1));
    logic.reloadStarted();
    QVERIFY(logic.isReloading());
    // Input is not taken during a reload.
    QVERIFY(!logic.thresholdMoved(9, 8, true));
    // Usable is passed as true, so the refusal here and that of the move above come from the
    // logic's own reload state and not from the caller's flag.
    QCOMPARE(logic.optionChosen(0, true, true), Verdict::Refused);
    for (int e : during)
        QVERIFY(!logic.plugEvent(HotplugEvent(e), 0));
    // The events above got false as their answer, so this is the one place where a missed event
    // can still lead to a reload.
    QCOMPARE(logic.reloadEnded(presentAfter), again);
    QVERIFY(!logic.isReloading());
    // What was missed is looked at once.
    logic.reloadStarted();
    // The second reload saw no events, so the same presentAfter now gives false. Remembered events
    // that were not cleared would make reloads follow each other without end.
    QVERIFY(!logic.reloadEnded(presentAfter));
}

void TestDialogLogic::usable_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("busy");
    QTest::addColumn<bool>("reloading");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<bool>("usable");
    QTest::newRow("read and idle") << 1 << 0 << false << false << true;
    QTest::newRow("no controller") << 0 << 0 << false << false << false;
    // present has a third value, 2, for a controller whose read failed. The controls need exactly
    // 1; a check for non-zero would let this row through.
    QTest::newRow("read failed") << 2 << 0 << false << false << false;
    QTest::newRow("busy") << 1 << 1 << false << false << false;
    QTest::newRow("reloading") << 1 << 0 << true << false << false;
    QTest::newRow("closing") << 1 << 0 << false << true << false;
}

void TestDialogLogic::usable()
{
    QFETCH(int, present);
    QFETCH(int, busy);
    QFETCH(bool, reloading);
    QFETCH(bool, closing);
    QFETCH(bool, usable);
    m_record.present = std::uint8_t(present);
    m_record.busy = std::uint8_t(busy);
    DialogLogic logic(m_record, clock());
    if (reloading)
        logic.reloadStarted();
    if (closing)
        logic.closeStarted();
    QCOMPARE(logic.usable(), usable);
    QCOMPARE(logic.isClosing(), closing);
    // Undo follows the same rule while no change waits.
    QCOMPARE(logic.undoRefused(), !usable);
}

void TestDialogLogic::waitNoticeHoldsTheRecord()
{
    // From "Wait..." on the controls take no input until the apply ends.
    m_now = 1000;
    DialogLogic logic(m_record, clock());
    QVERIFY(logic.thresholdMoved(11, 10, logic.usable()));
    m_now = 2200;
    // 1200 ms after the move, too early for the notice, so the controls still take input and a
    // further move could restart the wait.
    QCOMPARE(logic.tick(), Tick::Nothing);
    QVERIFY(logic.usable());
    m_now = 2500;
    QCOMPARE(logic.tick(), Tick::ShowWait);
    // tick() itself sets busy along with ShowWait. The flag then stays up through Apply and
    // writeStarted() until applyEnded(), with no gap in which another change could start.
    QCOMPARE(int(m_record.busy), 1);
    QVERIFY(!logic.usable());
    m_now = 3100;
    QCOMPARE(logic.tick(), Tick::Apply);
    logic.writeStarted();
    QCOMPARE(int(m_record.busy), 1);
    // needsReload is false, so even After::Reload asks for no reload and the record is given back
    // at once.
    QVERIFY(!logic.applyEnded(After::Reload, true, false));
    QCOMPARE(int(m_record.busy), 0);
    QVERIFY(logic.usable());
}

void TestDialogLogic::applyEnded_data()
{
    QTest::addColumn<DialogLogic::AfterApply>("after");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<bool>("needsReload");
    QTest::addColumn<bool>("reload");
    // The outcomes follow three rules. Reload goes by needsReload alone, ReloadOnFailure wants
    // needsReload and a write that did not reach the controller, and Nothing gives no reload
    // whatever the result.
    QTest::newRow("after a tick, written") << After::Reload << true << true << true;
    QTest::newRow("after a tick, not run: nothing to read") << After::Reload << false << false << false;
    QTest::newRow("after a tick, failed") << After::Reload << false << true << true;
    QTest::newRow("before Calibrate, written") << After::ReloadOnFailure << true << true << false;
    QTest::newRow("before Calibrate, failed") << After::ReloadOnFailure << false << true << true;
    QTest::newRow("before Calibrate, failed, nothing to read") << After::ReloadOnFailure << false << false << false;
    QTest::newRow("closing, written") << After::Nothing << true << true << false;
    QTest::newRow("closing, failed") << After::Nothing << false << true << false;
}

void TestDialogLogic::applyEnded()
{
    QFETCH(DialogLogic::AfterApply, after);
    QFETCH(bool, reached);
    QFETCH(bool, needsReload);
    QFETCH(bool, reload);
    DialogLogic logic(m_record, clock());
    logic.writeStarted();
    QVERIFY(!logic.usable());
    QCOMPARE(logic.applyEnded(after, reached, needsReload), reload);
    // A reload owns the record until it ends; else it is free at once.
    QCOMPARE(int(m_record.busy), reload ? 1 : 0);
}

void TestDialogLogic::choiceRefused_data()
{
    QTest::addColumn<bool>("reloading");
    QTest::addColumn<int>("busyAfter");
    QTest::newRow("no reload: the record is free") << false << 0;
    QTest::newRow("a reload began while the box was open") << true << 1;
}

void TestDialogLogic::choiceRefused()
{
    QFETCH(bool, reloading);
    QFETCH(int, busyAfter);
    // Busy before the logic exists, as when another change holds the record; usable() is then
    // false and the choice below is refused.
    m_record.busy = 1;
    DialogLogic logic(m_record, clock());
    QCOMPARE(logic.optionChosen(0, logic.usable(), true), Verdict::Refused);
    if (reloading)
        logic.reloadStarted();
    // Clears busy only when no reload is under way. A reload begun in the meantime owns the flag,
    // and clearing it would open the controls in the middle of that reload.
    logic.choiceRefused();
    QCOMPARE(int(m_record.busy), busyAfter);
}

void TestDialogLogic::refusals_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("busy");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("calibrateRefused");
    QTest::addColumn<bool>("undoRefused");
    QTest::newRow("idle") << 1 << 0 << false << false << false;
    QTest::newRow("no controller") << 0 << 0 << false << true << true;
    QTest::newRow("someone else's change runs") << 1 << 1 << false << true << true;
    // Calibrate is allowed with our own change waiting, as takePending() can hand it out first.
    // Undo is refused although the record is idle.
    QTest::newRow("our change waits: applied before Calibrate") << 1 << 0 << true << false << true;
    // Busy is set, as in the row of someone else's change, but here the waiting change is ours, so
    // Calibrate stays allowed. Without a controller, in the next row, a waiting change no longer
    // helps.
    QTest::newRow("our change waits under Wait...") << 1 << 1 << true << false << true;
    QTest::newRow("our change waits, controller gone") << 0 << 0 << true << true << true;
}

void TestDialogLogic::refusals()
{
    QFETCH(int, present);
    QFETCH(int, busy);
    QFETCH(bool, pending);
    QFETCH(bool, calibrateRefused);
    QFETCH(bool, undoRefused);
    DialogLogic logic(m_record, clock());
    if (pending)
        QVERIFY(logic.thresholdMoved(30, 20, true));
    // Set after the move, so the change is accepted on an idle record and the state turns
    // afterwards, as when the controller is unplugged while a change waits.
    m_record.present = std::uint8_t(present);
    m_record.busy = std::uint8_t(busy);
    QCOMPARE(logic.calibrateRefused(), calibrateRefused);
    QCOMPARE(logic.undoRefused(), undoRefused);
}

QTEST_GUILESS_MAIN(TestDialogLogic)
#include "tst_dialoglogic.moc"
