// The real touchtune under Xvfb, driven by xdotool, against a private
// emulator per test. The test process is itself a client of the same X
// server so it can look at what the window shows. Skips without Xvfb or
// xdotool. With TOUCHTUNE_SHOTS=<folder>, screenshots of the windows are
// saved there.
#include "fwimage/ImageLayout.h"
#include "identity.h"
#include "PadsimFixture.h"
#include "TouchtuneForm.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <memory>

using namespace xvfb;

namespace {

QString binDir()
{
    return qEnvironmentVariable("PAD_BIN_DIR");
}

QStringList commandLine(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList parts;
    for (const QByteArray &part : f.readAll().split('\0'))
        parts << QString::fromLocal8Bit(part);
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

} // namespace

class TestXvfbTouchtune : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstLoadsSecondEndsAtOnce();
    void plantedLockEndsWithAReason_data();
    void plantedLockEndsWithAReason();
    void killedInstanceDoesNotBlock_data();
    void killedInstanceDoesNotBlock();
    void waitingDialogClosedByHand();
    void thresholdReachesEveryChip();
    void unplugAndPlugRefreshTheStatus();
    void noController();
    void calibrate_data();
    void calibrate();
    void optionBoxAnsweredByAKeyWritesOnce();
    void undoPutsBackWhatTheControllerHeld();

private:
    bool startController(int type, const QStringList &extra = {});
    // Starts touchtune; its standard output goes to `stdoutFile` when given.
    QProcess *launch(const QStringList &args = {}, const QString &program = QString(),
                     const QString &stdoutFile = QString());
    // Waits for the settings dialog of `proc` and returns its screen rectangle.
    QRect settingsWindow(QProcess *proc, QString *id = nullptr);
    // The connection status as shown: 1 with the active picture, 0 with the
    // inactive one, -1 without a window.
    int shownConnected(const QRect &window);
    int chipThreshold(const QString &chip) const;
    // Nobody holds touchtune's lock in the test's runtime folder.
    bool lockIsFree() const;
    // After a write: the update tool may still verify, then the controller
    // resets. Once the tool has ended, the controller is back and no reload
    // has run for a while, the dialog takes input.
    bool settled(QProcess *proc);
    // The status label's text ends inside the label.
    bool statusTextFits(const QRect &window);

    std::unique_ptr<PadsimFixture> m_padsim;
    std::unique_ptr<QTemporaryDir> m_private;   // TMPDIR (the lock) and XDG_RUNTIME_DIR
    std::unique_ptr<QTemporaryDir> m_work;
    QList<QProcess *> m_procs;
    std::unique_ptr<FormMap> m_form;
    QString m_socket;
};

void TestXvfbTouchtune::initTestCase()
{
    if (!xvfb::gServer)
        QSKIP("Xvfb or xdotool is not installed");
    QVERIFY2(QFileInfo(binDir() + "/touchtune").isExecutable(), "touchtune is not built");
    m_form = std::make_unique<FormMap>();
}

void TestXvfbTouchtune::init()
{
    m_private = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(m_private->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_work = std::make_unique<QTemporaryDir>();
    m_socket = m_work->filePath("no-controller.sock");
}

void TestXvfbTouchtune::cleanup()
{
    for (QProcess *p : m_procs) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
    m_procs.clear();
    if (m_padsim)
        m_padsim->stop();
    m_padsim.reset();
    m_work.reset();
    m_private.reset();
}

bool TestXvfbTouchtune::startController(int type, const QStringList &extra)
{
    m_padsim = std::make_unique<PadsimFixture>();
    PadsimFixture::Options options;
    options.type = type;
    options.extraArgs = extra;
    if (!m_padsim->start(options))
        return false;
    m_socket = m_padsim->socketPath();
    return true;
}

QProcess *TestXvfbTouchtune::launch(const QStringList &args, const QString &program, const QString &stdoutFile)
{
    auto *p = new QProcess;
    m_procs << p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", xvfb::gServer->display());
    env.insert(QString::fromLatin1(padproto::kEmulatorVariable), m_socket);
    env.insert("TMPDIR", m_private->path());
    env.insert("XDG_RUNTIME_DIR", m_private->path());
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(m_work->path());
    p->setStandardOutputFile(stdoutFile.isEmpty() ? QProcess::nullDevice() : stdoutFile);
    p->start(program.isEmpty() ? binDir() + "/touchtune" : program, args);
    p->waitForStarted(10000);
    return p;
}

QRect TestXvfbTouchtune::settingsWindow(QProcess *proc, QString *id)
{
    const QString found = waitForWindow(proc->processId(), QStringLiteral("QL Controller"));
    if (id)
        *id = found;
    if (found.isEmpty())
        return QRect();
    const QRect geometry = windowGeometry(found);
    // Painted once its labels show text.
    if (!waitForPainted(geometry))
        return QRect();
    return geometry;
}

int TestXvfbTouchtune::shownConnected(const QRect &window)
{
    if (!window.isValid())
        return -1;
    const QRect picture = m_form->rect(m_form->ui.labelGraph).translated(window.topLeft());
    return greenPixels(grab(picture)) > 50 ? 1 : 0;
}

bool TestXvfbTouchtune::statusTextFits(const QRect &window)
{
    const QRect label = m_form->rect(m_form->ui.labelDevice).translated(window.topLeft());
    // The label and a strip of the same height right of it.
    const QImage image = grab(label.adjusted(0, 0, 12, 0));
    int lastInk = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > c.red() + 40 && c.green() > c.blue() + 40)
                lastInk = x;
        }
    // Text was drawn, and not up to the label's last column.
    return lastInk > 20 && lastInk < label.width() - 1;
}

bool TestXvfbTouchtune::lockIsFree() const
{
    const int fd = ::open(QFile::encodeName(m_private->filePath("windows quillon driver.lock")).constData(),
                          O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool TestXvfbTouchtune::settled(QProcess *proc)
{
    return waitFor([&] {
               const QString status = m_padsim->ctl({"status"});
               return status.contains("plugged yes") && status.contains("resetting no");
           }, 30000)
           && waitForQuiet([&] {
                  return !childrenOf(proc->processId()).isEmpty()
                         || !windows(proc->processId(), QStringLiteral("Loading data...")).isEmpty();
              }, 2000, 60000);
}

int TestXvfbTouchtune::chipThreshold(const QString &chip) const
{
    const QByteArray b = m_padsim->peek(chip, int(fwimage::kThresholdOffsets[0]), 1);
    return b.size() == 1 ? int(quint8(b.at(0))) : -1;
}

void TestXvfbTouchtune::firstLoadsSecondEndsAtOnce()
{
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    const QString firstOut = m_work->filePath("first.out");
    QProcess *first = launch({}, QString(), firstOut);
    QString id;
    const QRect window = settingsWindow(first, &id);
    QVERIFY2(window.isValid(), "no \"QL Controller\" window");
    // The form is 309 x 247; at Xvfb's 100 dpi the finger-sized - and +
    // buttons are 36 px, so the threshold row and the window grow by 13.
    QCOMPARE(window.size(), QSize(309, 260));
    // Centred on the 1280x800 desktop.
    QCOMPARE(window.topLeft(), QPoint((1280 - 309) / 2, (800 - 260) / 2));
    for (const char *name : {"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"})
        QCOMPARE(QFileInfo(m_work->filePath(name)).size(), qint64(fwimage::kImageSize));
    QTRY_COMPARE(shownConnected(window), 1);
    screenshot("settings-tab");
    const QImage settings = grab(window);
    clickAt(window.topLeft() + m_form->aboutTab());
    QTRY_VERIFY(grab(window) != settings);
    screenshot("about-tab");
    // Back on Settings after the About tab, "Connected" is whole.
    clickAt(window.topLeft() + m_form->settingsTab());
    QTRY_COMPARE(shownConnected(window), 1);
    QVERIFY2(statusTextFits(window), "the status text is clipped");

    // A second start ends at once, silently, and leaves the first's log alone.
    QFile log(m_work->filePath("test.log"));
    QVERIFY(log.open(QIODevice::Append));
    log.write("first instance\n");
    log.close();
    QProcess *second = launch();
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardError(), QByteArray("touchtune is already running\n"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("first instance\n"));
    QCOMPARE(first->state(), QProcess::Running);

    // Closing the dialog ends the first with 0. Nothing went to standard
    // output (no Qt warning, no debug line), nor any Qt warning to errors.
    pressKey(id, "Escape");
    QVERIFY(first->waitForFinished(15000));
    QCOMPARE(first->exitCode(), 0);
    QFile out(firstOut);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray());
    const QByteArray errors = first->readAllStandardError();
    QVERIFY2(!errors.contains("QMetaObject") && !errors.contains("Qt"), errors.constData());
}

void TestXvfbTouchtune::plantedLockEndsWithAReason_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("folder at the lock's name") << "folder";
    QTest::newRow("link at the lock's name") << "link";
    QTest::newRow("runtime folder open to others") << "open";
}

void TestXvfbTouchtune::plantedLockEndsWithAReason()
{
    // Never "start anyway": a lock that cannot be taken ends the run at
    // once, saying why, and nothing is dumped or written.
    QFETCH(QString, planted);
    QVERIFY2(startController(1), qPrintable(m_padsim->log()));
    const QString lockName = m_private->filePath("windows quillon driver.lock");
    if (planted == "folder")
        QVERIFY(QDir().mkdir(lockName));
    else if (planted == "link")
        QVERIFY(QFile::link(m_work->filePath("target"), lockName));
    else
        QVERIFY(QFile::setPermissions(m_private->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                             | QFileDevice::ExeOther));
    QProcess *proc = launch();
    QVERIFY(proc->waitForFinished(15000));
    QCOMPARE(proc->exitCode(), 1);
    const QByteArray said = proc->readAllStandardError();
    // (Qt warns about an open runtime folder too.)
    QVERIFY2(said.contains("touchtune: cannot take the single-instance lock: "), said.constData());
    QVERIFY(!QFile::exists(m_work->filePath("target")));
    QVERIFY(!QFile::exists(m_work->filePath("fw_M.bin")));
    QCOMPARE(m_padsim->counter("reads"), 0);
}

void TestXvfbTouchtune::killedInstanceDoesNotBlock_data()
{
    QTest::addColumn<bool>("whileDumping");
    QTest::newRow("killed with its dialog open") << false;
    QTest::newRow("killed while a dump runs") << true;
}

void TestXvfbTouchtune::killedInstanceDoesNotBlock()
{
    QFETCH(bool, whileDumping);
    QVERIFY2(startController(1, whileDumping ? QStringList{"--latency-us", "2000"} : QStringList()),
             qPrintable(m_padsim->log()));
    QProcess *first = launch();
    if (whileDumping) {
        QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(first->processId()).isEmpty(), 30000);
    } else {
        QVERIFY(settingsWindow(first).isValid());
    }
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    // The kernel drops the dead holder's lock (at most a moment after it
    // was reaped), even with its dump still running.
    QTRY_VERIFY_WITH_TIMEOUT(lockIsFree(), 10000);
    QProcess *next = launch();
    const QRect window = settingsWindow(next);
    QVERIFY2(window.isValid(), "the next start did not show its window");
    QCOMPARE(next->state(), QProcess::Running);
}

void TestXvfbTouchtune::waitingDialogClosedByHand()
{
    // Slow reports: the load takes seconds, and the waiting dialog is closed
    // before it ends. The settings dialog must still show the loaded data.
    QVERIFY2(startController(2, {"--latency-us", "400"}), qPrintable(m_padsim->log()));
    QProcess *proc = launch();
    const QString waiting = waitForWindow(proc->processId(), QStringLiteral("Loading data..."));
    QVERIFY(!waiting.isEmpty());
    QCOMPARE(windowGeometry(waiting).size(), QSize(300, 60));
    QVERIFY(waitForPainted(windowGeometry(waiting)));
    screenshot("waiting-dialog");
    pressKey(waiting, "Escape");
    QTRY_VERIFY(windows(proc->processId(), QStringLiteral("Loading data...")).isEmpty());
    const QRect window = settingsWindow(proc);
    QVERIFY(window.isValid());
    QCOMPARE(QFileInfo(m_work->filePath("fw_S0.bin")).size(), qint64(fwimage::kImageSize));
    QTRY_COMPARE(shownConnected(window), 1);
}

void TestXvfbTouchtune::thresholdReachesEveryChip()
{
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    QProcess *proc = launch();
    const QRect window = settingsWindow(proc);
    QVERIFY(window.isValid());
    QTRY_COMPARE(shownConnected(window), 1);
    const int start = chipThreshold("M");
    QVERIFY(start > 0 && start < 29);
    const QStringList chips{"M", "S0", "S1", "S2", "S3"};
    const QPoint plus = window.topLeft() + m_form->rect(m_form->ui.threshButtonAdd).center();

    for (int step = 1; step <= 2; ++step) {
        clickAt(plus);
        for (const QString &chip : chips)
            QTRY_COMPARE_WITH_TIMEOUT(chipThreshold(chip), start + step, 60000);
        QVERIFY(settled(proc));
        QTRY_COMPARE(shownConnected(window), 1);
    }
    QCOMPARE(proc->state(), QProcess::Running);
}

void TestXvfbTouchtune::unplugAndPlugRefreshTheStatus()
{
    QVERIFY2(startController(1), qPrintable(m_padsim->log()));
    QProcess *proc = launch();
    const QRect window = settingsWindow(proc);
    QVERIFY(window.isValid());
    QTRY_COMPARE(shownConnected(window), 1);
    QCOMPARE(m_padsim->ctl({"unplug"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(shownConnected(window), 0, 20000);
    QFile::remove(m_work->filePath("fw_M.bin"));
    QCOMPARE(m_padsim->ctl({"plug"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(shownConnected(window), 1, 30000);
    QCOMPARE(QFileInfo(m_work->filePath("fw_M.bin")).size(), qint64(fwimage::kImageSize));
}

void TestXvfbTouchtune::noController()
{
    QProcess *proc = launch();
    const QString box = waitForWindow(proc->processId(), QStringLiteral("Warning"));
    QVERIFY2(!box.isEmpty(), "no \"Warning\" box");
    QVERIFY(waitForPainted(windowGeometry(box)));
    screenshot("no-device");
    QVERIFY(windows(proc->processId(), QStringLiteral("QL Controller")).isEmpty());
    pressKey(box, "Return");
    QVERIFY(proc->waitForFinished(15000));
    QCOMPARE(proc->exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc->exitCode(), 0);
}

void TestXvfbTouchtune::calibrate_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("plain") << QStringList();
    QTest::newRow("mouse presses as touches") << QStringList{"--mouse-touch"};
}

void TestXvfbTouchtune::calibrate()
{
    QFETCH(QStringList, args);
    // touchtune looks for tapfit beside itself: a folder with a copy of it,
    // the real tools, and tapfit (the real one when built, else a stand-in
    // that waits to be ended).
    QTemporaryDir bin;
    QVERIFY(QFile::copy(binDir() + "/touchtune", bin.filePath("touchtune")));
    QFile::setPermissions(bin.filePath("touchtune"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (const char *tool : {"romgrab", "romwrite"})
        QVERIFY(QFile::link(binDir() + "/" + tool, bin.filePath(tool)));
    const bool realTapfit = QFileInfo(binDir() + "/tapfit").isExecutable();
    if (realTapfit) {
        QVERIFY(QFile::link(binDir() + "/tapfit", bin.filePath("tapfit")));
    } else {
        QFile stub(bin.filePath("tapfit"));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\nwhile :; do sleep 0.1; done\n");
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    QVERIFY2(startController(1), qPrintable(m_padsim->log()));
    QProcess *proc = launch(args, bin.filePath("touchtune"));
    const QRect window = settingsWindow(proc);
    QVERIFY(window.isValid());
    QTRY_COMPARE(shownConnected(window), 1);
    clickAt(window.topLeft() + m_form->rect(m_form->ui.buttonCalib).center());

    // The child, once it runs tapfit (before its exec it is a copy of touchtune).
    qint64 tapfit = 0;
    QStringList command;
    QTRY_VERIFY_WITH_TIMEOUT((tapfit = childrenOf(proc->processId()).value(0)) > 0
                                 && (command = commandLine(tapfit)).contains(bin.filePath("tapfit")),
                             20000);
    QVERIFY2(command.contains(bin.filePath("tapfit")), qPrintable(command.join(' ')));
    QCOMPARE(command.mid(command.indexOf(bin.filePath("tapfit")) + 1), args);
    if (realTapfit)
        QTRY_VERIFY_WITH_TIMEOUT(
            !xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(tapfit)}).isEmpty(), 30000);
    QCOMPARE(proc->state(), QProcess::Running);   // waits for tapfit
    // Its window is hidden meanwhile: nothing of it shows through tapfit's.
    QVERIFY(windows(proc->processId(), QStringLiteral("QL Controller")).isEmpty());
    screenshot(QStringLiteral("calibrating-%1").arg(args.isEmpty() ? "plain" : "mouse"));
    ::kill(pid_t(tapfit), SIGTERM);
    QVERIFY(proc->waitForFinished(15000));
    QCOMPARE(proc->exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc->exitCode(), 0);
}

void TestXvfbTouchtune::optionBoxAnsweredByAKeyWritesOnce()
{
    // "Set Noise Rejection Option 3 success" answered with Enter sent to the
    // box: the chips are written once, the controller reset once, and the
    // window then closes at once.
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    QProcess *proc = launch();
    QString id;
    const QRect window = settingsWindow(proc, &id);
    QVERIFY(window.isValid());
    QTRY_COMPARE(shownConnected(window), 1);
    QCOMPARE(m_padsim->counter("commits"), 0);
    // The option group sits below the threshold row, moved down by as much
    // as the finger-sized buttons grew the window over the form.
    clickAt(window.topLeft() + m_form->rect(m_form->ui.pushButton_param3).center()
            + QPoint(0, window.height() - m_form->dialog.height()));
    const QString box = waitForWindow(proc->processId(), QStringLiteral("Noise Rejection"));
    QVERIFY2(!box.isEmpty(), "no success box");
    QVERIFY(waitForPainted(windowGeometry(box)));
    screenshot("option-3-written");
    const qint64 commits = m_padsim->counter("commits");
    QVERIFY(commits > 0);
    xdotool({"key", "--window", box, "Return"});
    pressKey(box, "Return");
    QTRY_VERIFY_WITH_TIMEOUT(windows(proc->processId(), QStringLiteral("Noise Rejection")).isEmpty(), 20000);
    // The reload after the reset ends: the window takes input again.
    QTRY_VERIFY_WITH_TIMEOUT(m_padsim->counter("resets") == 1 && childrenOf(proc->processId()).isEmpty()
                                 && windows(proc->processId(), QStringLiteral("Loading data...")).isEmpty(),
                             60000);
    // More Enter presses on the window press nothing.
    pressKey(id, "Return");
    pressKey(id, "Return");
    QCOMPARE(m_padsim->counter("commits"), commits);
    QVERIFY(windows(proc->processId(), QStringLiteral("Noise Rejection")).isEmpty());
    pressKey(id, "Escape");
    QVERIFY(proc->waitForFinished(15000));
    QCOMPARE(proc->exitCode(), 0);
    QCOMPARE(m_padsim->counter("commits"), commits);
    QCOMPARE(m_padsim->counter("resets"), 1);
}

// "+" writes every chip and the line below the tabs says what they hold,
// with Undo; Undo, confirmed in its box with its key, puts back every
// chip's old value through padctl, and the line says so.
void TestXvfbTouchtune::undoPutsBackWhatTheControllerHeld()
{
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    QProcess *proc = launch();
    QString id;
    const QRect window = settingsWindow(proc, &id);
    QVERIFY(window.isValid());
    QTRY_COMPARE(shownConnected(window), 1);
    const int start = chipThreshold("M");
    QVERIFY(start > 0 && start < 30);
    const QStringList chips{"M", "S0", "S1", "S2", "S3"};

    clickAt(window.topLeft() + m_form->rect(m_form->ui.threshButtonAdd).center());
    for (const QString &chip : chips)
        QTRY_COMPARE_WITH_TIMEOUT(chipThreshold(chip), start + 1, 60000);
    QVERIFY(settled(proc));
    // The confirmation grows the window by its line; Undo ends that line on
    // the right, at its top.
    QTRY_VERIFY_WITH_TIMEOUT(windowGeometry(id).height() > window.height(), 20000);
    const QRect grown = windowGeometry(id);
    QVERIFY(waitForStill());
    screenshot("write-confirmed");
    clickAt(grown.topLeft() + QPoint(grown.width() - 6 - 12, window.height() + 10));
    const QString box = waitForWindow(proc->processId(), QStringLiteral("Undo"));
    QVERIFY2(!box.isEmpty(), "no Undo question");
    QVERIFY(waitForPainted(windowGeometry(box)));
    screenshot("undo-question");
    // The box's default is No: "y" answers Yes.
    pressKey(box, "y");
    for (const QString &chip : chips)
        QTRY_COMPARE_WITH_TIMEOUT(chipThreshold(chip), start, 60000);
    QVERIFY(settled(proc));
    QVERIFY(windows(proc->processId(), QStringLiteral("Undo")).isEmpty());
    QTRY_COMPARE(shownConnected(windowGeometry(id)), 1);
    QVERIFY(waitForStill());
    screenshot("undone");
    QCOMPARE(proc->state(), QProcess::Running);
}

int main(int argc, char **argv)
{
    const std::unique_ptr<xvfb::XServer> server = xvfb::startPrivateServer(xvfb::kDesktop);
    QApplication app(argc, argv);
    TestXvfbTouchtune test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xvfb_touchtune.moc"
