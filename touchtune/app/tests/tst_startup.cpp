// The start-up's pieces without a controller: the waiting dialog and its
// progress ranges, the single-instance lock, the worker's end, the command
// line and the texts the settings dialog builds.
#include "touchtune_app/CalibrationLauncher.h"
#include "touchtune_app/CommandLine.h"
#include "touchtune_app/DisplayText.h"
#include "touchtune_app/DumpThread.h"
#include "touchtune_app/SingleInstanceLock.h"
#include "touchtune_app/StartupSteps.h"
#include "touchtune_app/WaitingDialog.h"
#include "touchtune_core/DeviceRecord.h"

#include <QProgressBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks the start-up code at its seams: hooks, callables and temporary folders replace the
// controller, the sleeps and the real lock folder, so that each case is repeatable. Most tests
// pair a table of rows with a slot that runs once per row. The worker test blocks a search on a
// shared semaphore and lets the event loop release it. The lock tests need real processes, so they
// fork a holder, wait until it reports that it is ready and kill it without any cleanup.
extern char **environ;

using namespace touchtune;

namespace {

// A search that goes on until the test lets it end, then finds nothing, as
// on a bus without the controller.
QSemaphore gSearchMayEnd;
// Has the shape of the findController hook and runs in the worker thread. Writing 0 to `type`
// replaces whatever an earlier search left there.
bool slowEmptySearch(std::uint16_t, std::uint16_t, std::atomic<int> &type)
{
    // The semaphore starts with no permits, so this blocks until the test releases one. One
    // release lets exactly one search through; a second call would need a second release.
    gSearchMayEnd.acquire();
    type = 0;
    return false;
}

void noSleep(int) {}

// Runs `body` in a forked child that then dies by SIGKILL; returns once it is dead.
template<typename Body>
bool inKilledChild(Body body)
{
    // The pipe is the handshake: the child writes one byte once `body` has returned, so the parent
    // cannot kill it halfway through.
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        // A body that fails must leave through `_exit` itself. The child is a copy of the test
        // process, and returning into the test code would run the remaining tests twice.
        body();
        char c = 1;
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(3);
        // The child stays alive with everything `body` acquired until SIGKILL arrives, so no
        // destructor or exit handler gets to release it.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // If the child exits early, its end of the pipe closes and read() returns 0, which makes `ok`
    // false. That end of file only arrives because the parent has closed its own write end first.
    const bool ok = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    // A signal can interrupt waitpid(), so it is repeated on EINTR; otherwise the function could
    // return before the child has been reaped.
    int reaped;
    do
        reaped = ::waitpid(pid, nullptr, 0);
    while (reaped < 0 && errno == EINTR);
    return ok && reaped == pid;
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot ending in _data is not a
// test itself: it fills the table for the slot named before the suffix.
class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void progressRange_data();
    void progressRange();
    void barWrapsBeforeItsMaximum_data();
    void barWrapsBeforeItsMaximum();
    void countCarriesOverIntoAShorterRange();
    void waitingDialogStops();

    void workerFinishesBeforeTheRecordIsRead();

    void lockIsExclusive();
    void lockOfAKilledHolderIsFree();
    void lockIsNotInheritedByChildren();
    void lockFolderMissing();
    void lockRefusesPlantedNames_data();
    void lockRefusesPlantedNames();
    void runtimeFolder_data();
    void runtimeFolder();

    void commandLine_data();
    void commandLine();
    void productNames_data();
    void productNames();
    void layoutTexts_data();
    void layoutTexts();
    void centring_data();
    void centring();
};

// Each row gives the type present at the start, the number of sleeps expected before waitForType()
// gives up or returns, and the resulting bar maximum. Only type 2 gets the short range.
void TestStartup::progressRange_data()
{
    QTest::addColumn<int>("typeAtStart");   // -1: never set
    QTest::addColumn<int>("sleeps");
    QTest::addColumn<int>("maximum");
    QTest::newRow("type 2 known at once") << 2 << 0 << 200;
    QTest::newRow("type 1") << 1 << 0 << 500;
    QTest::newRow("type 3") << 3 << 0 << 500;
    QTest::newRow("no controller") << 0 << 0 << 500;
    // The type stays -1, so the wait runs to its limit of 10 sleeps of 100 ms, 1000 ms in total,
    // and -1 then counts as one of the other types.
    QTest::newRow("type not set within a second") << -1 << 10 << 500;
}

// The sleep is passed in as a callable that only counts, so the one-second row takes no real time.
// Nothing changes `type` meanwhile, hence the wait is either zero or the full length.
void TestStartup::progressRange()
{
    QFETCH(int, typeAtStart);
    QFETCH(int, sleeps);
    QFETCH(int, maximum);
    std::atomic<int> type{typeAtStart};
    int slept = 0;
    int total = 0;
    const int seen = waitForType(type, [&](int ms) {
        ++slept;
        total += ms;
    });
    QCOMPARE(slept, sleeps);
    QCOMPARE(total, sleeps * 100);
    QCOMPARE(seen, typeAtStart);

    WaitingDialog dialog;
    // The maximum follows from the type the wait returned, not from the row, so this covers the
    // whole path from type to bar.
    dialog.startProgress(kProgressIntervalMs, progressMaximum(seen));
    QCOMPARE(dialog.tickInterval(), 50);
    QCOMPARE(dialog.tickMaximum(), maximum);
    QCOMPARE(dialog.progressBar()->minimum(), 0);
    QCOMPARE(dialog.progressBar()->maximum(), maximum);
    QCOMPARE(dialog.progressBar()->value(), 0);
    QVERIFY(!dialog.progressBar()->isTextVisible());
    QVERIFY(dialog.isTicking());
}

void TestStartup::barWrapsBeforeItsMaximum_data()
{
    QTest::addColumn<int>("maximum");
    QTest::newRow("type 2: 10 s") << 200;
    QTest::newRow("other types: 25 s") << 500;
}

// The ticks are direct calls of UpdateSlot() and no events are processed in between, so the timer
// started by startProgress() cannot add ticks of its own.
void TestStartup::barWrapsBeforeItsMaximum()
{
    QFETCH(int, maximum);
    WaitingDialog dialog;
    dialog.startProgress(50, maximum);
    int highest = 0;
    // For a maximum of 200 this makes 199 calls and leaves the bar at 199. The 200th call, after
    // the loop, sets bar and count back to 0, so the bar never shows its maximum.
    for (int tick = 1; tick < maximum; ++tick) {
        dialog.UpdateSlot();
        highest = qMax(highest, dialog.progressBar()->value());
    }
    QCOMPARE(highest, maximum - 1);
    QCOMPARE(dialog.progressBar()->value(), maximum - 1);
    dialog.UpdateSlot();
    QCOMPARE(dialog.progressBar()->value(), 0);
    QCOMPARE(dialog.currentCount(), 0);
    // maximum ticks of 50 ms: the pass lasts maximum * 50 ms.
    QCOMPARE(maximum * dialog.tickInterval(), maximum == 200 ? 10000 : 25000);
}

void TestStartup::countCarriesOverIntoAShorterRange()
{
    // The dialog serves each reload; a count left from a type-3 pass must not
    // leave the bar stuck when the next pass is shorter.
    WaitingDialog dialog;
    dialog.startProgress(50, 500);
    for (int i = 0; i < 300; ++i)
        dialog.UpdateSlot();
    // A new start resets the bar but keeps the count: it is still 300, already beyond the new
    // maximum of 200.
    dialog.startProgress(50, 200);
    QCOMPARE(dialog.currentCount(), 300);
    QCOMPARE(dialog.progressBar()->value(), 0);
    // The first tick finds the count out of range and brings it to 0; the second moves the bar to
    // 1. A wrap that tested only for equality with the maximum would miss 300 and go on counting.
    dialog.UpdateSlot();
    QCOMPARE(dialog.currentCount(), 0);
    dialog.UpdateSlot();
    QCOMPARE(dialog.progressBar()->value(), 1);
}

void TestStartup::waitingDialogStops()
{
    WaitingDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Loading data..."));
    dialog.resize(300, 60);
    // A 10 ms interval keeps the test short, and 500 ticks make a pass of about 5 s, so the bar is
    // far from wrapping when its value is sampled.
    dialog.startProgress(10, 500);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Unlike the tests above, this one runs the event loop, so it shows that the timer really
    // drives the bar.
    QTRY_VERIFY(dialog.progressBar()->value() > 2);
    dialog.Stop();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isTicking());
    // Sampled after Stop(), so a timeout that was still delivered afterwards would show up as a
    // difference.
    const int value = dialog.progressBar()->value();
    // Events that were due are delivered; none moves the bar any more.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(dialog.progressBar()->value(), value);
}

void TestStartup::workerFinishesBeforeTheRecordIsRead()
{
    // The waiting dialog closed by hand ends the first event loop while the
    // load goes on; the record is read only once the worker has ended.
    QTemporaryDir dir;
    // The record and the hooks are declared before the worker and therefore outlive it; the worker
    // writes its result into the record.
    DeviceRecord record(dir.filePath(QStringLiteral("test.log")));
    record.type = 3;   // left from a search that had begun
    SequenceHooks hooks;
    hooks.findController = slowEmptySearch;
    hooks.sleepMs = noSleep;
    DumpThread worker(record, hooks);
    WaitingDialog waiting;
    connect(&worker, &DumpThread::done, &waiting, &WaitingDialog::Stop);
    // The heartbeat counts timer events during finish(). About 10 fit into the 100 ms before the
    // search may end; asking for more than 5 leaves room for a slow machine.
    int ticks = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(10);

    worker.start();
    waiting.show();
    waiting.close();
    // Certain at this point, because the search is still blocked on the semaphore: closing the
    // dialog does not end the worker.
    QVERIFY(worker.isRunning());
    // The search ends once events have flowed for a while.
    QTimer::singleShot(100, [] { gSearchMayEnd.release(); });
    // finish() has to keep processing events while it waits. The release above is itself a timer
    // event, so a plain blocking wait would never return.
    worker.finish();
    QVERIFY(worker.isFinished());
    // The 3 set at the start has become 0, so the worker's own write was in place when finish()
    // returned.
    QCOMPARE(record.type.load(), 0);
    QCOMPARE(int(record.present), 0);
    QVERIFY2(ticks > 5, "events stopped while waiting for the worker");
    worker.finish();   // not running: returns at once
}

// Both locks live in one process and still exclude each other, so the lock must belong to the
// object rather than to the process. The key gives the file name, so another key is an independent
// lock.
void TestStartup::lockIsExclusive()
{
    QTemporaryDir dir;
    SingleInstanceLock first(QStringLiteral("windows quillon driver"), dir.path());
    QCOMPARE(first.tryAcquire(), SingleInstanceLock::State::Acquired);
    QCOMPARE(first.path(), dir.filePath(QStringLiteral("windows quillon driver.lock")));
    SingleInstanceLock second(QStringLiteral("windows quillon driver"), dir.path());
    QCOMPARE(second.tryAcquire(), SingleInstanceLock::State::HeldElsewhere);
    SingleInstanceLock otherKey(QStringLiteral("another key"), dir.path());
    QCOMPARE(otherKey.tryAcquire(), SingleInstanceLock::State::Acquired);
    first.release();
    // The same object that was turned away before may try again; a refusal is not final.
    QCOMPARE(second.tryAcquire(), SingleInstanceLock::State::Acquired);
}

void TestStartup::lockOfAKilledHolderIsFree()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    QVERIFY(inKilledChild([&] {
        // Static, so that the lock outlives the lambda. A local object would be destroyed when
        // `body` returns, before the kill, and the test would no longer show what a killed holder
        // leaves behind.
        static SingleInstanceLock held(QStringLiteral("windows quillon driver"), folder);
        if (held.tryAcquire() != SingleInstanceLock::State::Acquired)
            ::_exit(2);
    }));
    // The kernel may drop the lock a moment after the holder was reaped.
    SingleInstanceLock next(QStringLiteral("windows quillon driver"), folder);
    // The macro evaluates its expression again after it has succeeded, so tryAcquire() on an
    // object that already holds the lock must answer Acquired once more.
    QTRY_COMPARE_WITH_TIMEOUT(next.tryAcquire(), SingleInstanceLock::State::Acquired, 10000);
}

void TestStartup::lockIsNotInheritedByChildren()
{
    // A holder killed while its child (a dump, tapfit) still runs: the
    // child must not keep the next start out.
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Created before the fork so that both processes share it; it carries the grandchild's process
    // id out of the child that is about to be killed.
    int pidPipe[2];
    QVERIFY(::pipe(pidPipe) == 0);
    QVERIFY(inKilledChild([&] {
        static SingleInstanceLock held(QStringLiteral("windows quillon driver"), folder);
        if (held.tryAcquire() != SingleInstanceLock::State::Acquired)
            ::_exit(2);
        // Spawned after the lock was taken and without file actions, so the new process inherits
        // every descriptor that is not marked close-on-exec. A lock descriptor without that mark
        // would stay open in it.
        pid_t child = -1;
        char sleepName[] = "sleep";
        char seconds[] = "30";
        char *argv[] = {sleepName, seconds, nullptr};
        if (posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ) != 0)
            ::_exit(2);
        if (::write(pidPipe[1], &child, sizeof child) != sizeof child)
            ::_exit(2);
    }));
    pid_t orphan = -1;
    // Does not block: inKilledChild() succeeded, so the id was written before the kill, and the
    // data stays in the pipe after its writer has died.
    QCOMPARE(::read(pidPipe[0], &orphan, sizeof orphan), ssize_t(sizeof orphan));
    ::close(pidPipe[0]);
    ::close(pidPipe[1]);
    // Must come before the kill() calls, since a process id of 0 or -1 would address a whole group
    // of processes.
    QVERIFY(orphan > 0);
    // Signal 0 delivers nothing; it only asks whether the process exists.
    QCOMPARE(::kill(orphan, 0), 0);   // still running
    // The kernel may drop a killed holder's lock a moment after it was
    // reaped; the orphan, alive for 30 s, must not keep it.
    SingleInstanceLock next(QStringLiteral("windows quillon driver"), folder);
    auto state = next.tryAcquire();
    QTRY_VERIFY_WITH_TIMEOUT((state = next.tryAcquire()) == SingleInstanceLock::State::Acquired, 10000);
    // Checked again after the lock was obtained, so the success cannot come from the orphan having
    // ended. Its 30 s exceed the 10 s limit of the retries.
    QCOMPARE(::kill(orphan, 0), 0);   // still running
    ::kill(orphan, SIGKILL);
    QCOMPARE(state, SingleInstanceLock::State::Acquired);
}

// A missing folder is reported as Unavailable, not as HeldElsewhere, so a caller can tell a broken
// set-up from a running instance. The folder is not created on the way.
void TestStartup::lockFolderMissing()
{
    QTemporaryDir dir;
    SingleInstanceLock lock(QStringLiteral("windows quillon driver"), dir.filePath(QStringLiteral("gone")));
    QCOMPARE(lock.tryAcquire(), SingleInstanceLock::State::Unavailable);
    QVERIFY(!lock.error().isEmpty());
}

void TestStartup::lockRefusesPlantedNames_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("reason");   // part of error()
    // This is the system's message for ELOOP, which open() returns for a link when told not to
    // follow it.
    QTest::newRow("symbolic link at the lock's name") << "link" << "Too many levels of symbolic links";
    QTest::newRow("folder at the lock's name") << "folder" << "windows quillon driver.lock";
    QTest::newRow("lock folder open to others") << "open" << "is open to other users";
    QTest::newRow("lock folder is a link") << "folderlink" << "is a symbolic link";
}

void TestStartup::lockRefusesPlantedNames()
{
    // Whatever was planted, the lock is refused with a reason: never a
    // second instance that "starts anyway", never a write through a link.
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString folder = dir.filePath("run");
    QVERIFY(QDir().mkdir(folder));
    // Starts from a private folder, so that what is planted below is the only reason for a
    // refusal.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString lockName = QDir(folder).filePath("windows quillon driver.lock");
    const QString victim = dir.filePath("victim");
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    if (planted == "link") {
        QVERIFY(QFile::link(victim, lockName));
    } else if (planted == "folder") {
        QVERIFY(QDir().mkdir(lockName));
    } else if (planted == "open") {
        // Gives others full access, mode 0707, while the lock's name itself is still free.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                  | QFileDevice::ExeOther));
    } else {
        // The link leads to the private folder, so the target would be acceptable; being reached
        // through a link is what gets it refused.
        const QString link = dir.filePath("runlink");
        QVERIFY(QFile::link(folder, link));
        folder = link;
    }
    SingleInstanceLock lock(QStringLiteral("windows quillon driver"), folder);
    QCOMPARE(lock.tryAcquire(), SingleInstanceLock::State::Unavailable);
    QVERIFY2(lock.error().contains(reason), qPrintable(lock.error()));
    // Read back in each row, but it matters most for the link: opening the lock file for writing
    // through it would have reached this file.
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

// The first column picks the set-up. "planted" leaves XDG_RUNTIME_DIR unset and creates the
// fallback folder beforehand with access for others. Where `found` is false, `expected` is not
// looked at.
void TestStartup::runtimeFolder_data()
{
    QTest::addColumn<QString>("xdg");     // "private", "relative", "unset", "open"
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected"); // relative to the temporary dir
    const QString fallback = QStringLiteral("tmp/touchtune-%1").arg(::getuid());
    QTest::newRow("XDG_RUNTIME_DIR") << "private" << true << "xdg";
    QTest::newRow("unset: a private folder in TMPDIR") << "unset" << true << fallback;
    QTest::newRow("relative: as unset") << "relative" << true << fallback;
    // An open XDG folder is an error and does not lead to the TMPDIR fallback, unlike an unset or
    // relative value.
    QTest::newRow("XDG_RUNTIME_DIR open to others: refused") << "open" << false << "";
    QTest::newRow("the TMPDIR folder exists open to others: refused") << "planted" << false << "";
}

void TestStartup::runtimeFolder()
{
    QFETCH(QString, xdg);
    QFETCH(bool, found);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir().mkdir(dir.filePath("tmp")));
    QVERIFY(QDir().mkdir(dir.filePath("xdg")));
    const auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // "open" adds only read and execute for others, mode 0705, so a folder is refused even when
    // others cannot write to it.
    QFile::setPermissions(dir.filePath("xdg"), xdg == "open" ? privateMode | QFileDevice::ReadOther | QFileDevice::ExeOther
                                                             : privateMode);
    if (xdg == "planted") {
        const QString folder = dir.filePath(QStringLiteral("tmp/touchtune-%1").arg(::getuid()));
        QVERIFY(QDir().mkdir(folder));
        QFile::setPermissions(folder, privateMode | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }
    const QByteArray savedXdg = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.filePath("tmp").toLocal8Bit());
    if (xdg == "private" || xdg == "open")
        qputenv("XDG_RUNTIME_DIR", dir.filePath("xdg").toLocal8Bit());
    else if (xdg == "relative")
        qputenv("XDG_RUNTIME_DIR", "xdg");
    else
        qunsetenv("XDG_RUNTIME_DIR");
    QString error;
    const QString folder = SingleInstanceLock::runtimeFolder(&error);
    // The environment belongs to the whole process, and a failed check returns from the slot at
    // once, so the saved values go back before the first check.
    qputenv("XDG_RUNTIME_DIR", savedXdg);
    qputenv("TMPDIR", savedTmp);
    if (!found) {
        QVERIFY(folder.isEmpty());
        QVERIFY2(error.contains("open to other users"), qPrintable(error));
        return;
    }
    QCOMPARE(folder, dir.filePath(expected));
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // In the fallback rows the test made only "tmp", so runtimeFolder() must have created the
    // folder itself, with exactly this mode.
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

// The last column is what calibrationArguments() builds from the parsed line, so unknown words and
// switches must vanish on the way.
void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("mouseTouch");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("tapfit");
    QTest::newRow("none") << QStringList{"touchtune"} << false << "" << QStringList();
    QTest::newRow("mouse touch") << QStringList{"touchtune", "--mouse-touch"} << true << "" << QStringList{"--mouse-touch"};
    QTest::newRow("among others") << QStringList{"touchtune", "x", "--mouse-touch", "y"} << true << ""
                                  << QStringList{"--mouse-touch"};
    QTest::newRow("program name only counts as the program") << QStringList{"--mouse-touch"} << false << ""
                                                             << QStringList();
    QTest::newRow("similar switch") << QStringList{"touchtune", "--mouse-touches"} << false << "" << QStringList();
    QTest::newRow("screen by name") << QStringList{"touchtune", "--screen", "TOUCH"} << false << "TOUCH"
                                    << QStringList{"--screen", "TOUCH"};
    // The value after "=" becomes an argument of its own, and the output order is fixed: the mouse
    // switch comes first although it was given last.
    QTest::newRow("screen with =, and mouse") << QStringList{"touchtune", "--screen=1280x800+1920+0", "--mouse-touch"}
                                              << true << "1280x800+1920+0"
                                              << QStringList{"--mouse-touch", "--screen", "1280x800+1920+0"};
    QTest::newRow("screen without a value") << QStringList{"touchtune", "--screen"} << false << "" << QStringList();
    // The arguments stay a list and are never joined into one string, so the space and the
    // semicolon remain part of the value.
    QTest::newRow("a value with a space stays one argument")
        << QStringList{"touchtune", "--screen", "DP 1; rm -rf x"} << false << "DP 1; rm -rf x"
        << QStringList{"--screen", "DP 1; rm -rf x"};
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, mouseTouch);
    QFETCH(QString, screen);
    QFETCH(QStringList, tapfit);
    const CommandLine line = parseCommandLine(arguments);
    QCOMPARE(line.mouseTouch, mouseTouch);
    QCOMPARE(line.screen, screen);
    QCOMPARE(calibrationArguments(line.mouseTouch, line.screen), tapfit);
}

// Types outside 1 to 3 share one text, including -1, the value of a type that was never set.
void TestStartup::productNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << "QLM TOUCH";
    QTest::newRow("2") << 2 << "QLA TOUCH";
    QTest::newRow("3") << 3 << "QLB TOUCH";
    QTest::newRow("0") << 0 << "N/A";
    QTest::newRow("-1") << -1 << "N/A";
    QTest::newRow("4") << 4 << "N/A";
}

void TestStartup::productNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(productName(type), name);
}

// Numbers are padded to at least two digits, so 5 becomes "05" and 100 stays "100". A 255 in
// either tag field drops the whole tag, whereas a tag number of 0 is valid and prints as "00".
void TestStartup::layoutTexts_data()
{
    QTest::addColumn<int>("rx");
    QTest::addColumn<int>("tx");
    QTest::addColumn<int>("tagNumber");
    QTest::addColumn<int>("tagChar");
    QTest::addColumn<QString>("text");
    QTest::newRow("tagged") << 72 << 40 << 15 << int('A') << "RX:72,TX:40,15A";
    QTest::newRow("untagged, three digits") << 198 << 112 << 255 << 255 << "RX:198,TX:112";
    QTest::newRow("two digits with a zero") << 5 << 7 << 3 << int('B') << "RX:05,TX:07,03B";
    QTest::newRow("99 and 100") << 99 << 100 << 100 << int('Z') << "RX:99,TX:100,100Z";
    QTest::newRow("only the number is 255") << 72 << 40 << 255 << int('A') << "RX:72,TX:40";
    QTest::newRow("only the character is 255") << 72 << 40 << 15 << 255 << "RX:72,TX:40";
    QTest::newRow("zero values") << 0 << 0 << 0 << int('x') << "RX:00,TX:00,00x";
}

void TestStartup::layoutTexts()
{
    QFETCH(int, rx);
    QFETCH(int, tx);
    QFETCH(int, tagNumber);
    QFETCH(int, tagChar);
    QFETCH(QString, text);
    // Where char is signed, char(255) is -1, so layoutText() has to recognise the untagged mark in
    // that form too.
    QCOMPARE(layoutText(std::uint16_t(rx), std::uint16_t(tx), std::uint8_t(tagNumber), char(tagChar)), text);
}

// The position is half the difference between desktop and dialog, 309 by 247. For 1920x1080 that
// is 1611 / 2 = 805 and 833 / 2 = 416. For 200x100 it is -109 / 2 = -54 and -147 / 2 = -73:
// rounded toward zero, not down, and negative rather than clamped.
void TestStartup::centring_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(805, 416);
    QTest::newRow("odd sizes round toward zero") << QSize(1025, 769) << QPoint(358, 261);
    QTest::newRow("desktop smaller than the dialog") << QSize(200, 100) << QPoint(-54, -73);
}

void TestStartup::centring()
{
    QFETCH(QSize, desktop);
    QFETCH(QPoint, position);
    // The size overload assumes an origin at 0,0. The rectangle overload adds the monitor's
    // corner, so 805,416 becomes 2725,416 on a monitor that starts at x = 1920.
    QCOMPARE(centredPosition(desktop, QSize(309, 247)), position);
    // On a monitor of a wider desktop: centred on that monitor alone.
    QCOMPARE(centredPosition(QRect(QPoint(1920, 0), desktop), QSize(309, 247)), position + QPoint(1920, 0));
}

// Creates the application object that the widgets and timers need before the tests run. The class
// is defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
