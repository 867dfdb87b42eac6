/*
 * Runs one emulator and one tapfit process as a pair and drives tapfit through X input. startSim()
 * comes first, because the environment, the work folder and every reported position come from the
 * emulator; startTapfit() then adds the process. Waiting goes through waitFor(), which gathers
 * output into m_out before each test of the condition, so conditions may look at screen, files or
 * output alike.
 */
#include "TapfitRun.h"

#include "XvfbDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

TapfitRun::~TapfitRun()
{
    stop();
}

bool TapfitRun::startSim(const QString &screen, const QList<QStringList> &panel)
{
    stop();
    m_error.clear();
    PadsimFixture::Options o;
    o.screen = screen;
    if (!m_sim.start(o)) {
        m_error = QStringLiteral("padsim did not start");
        return false;
    }
    // The first command that fails ends the set-up with the emulator still running; the next
    // stop() ends it.
    for (const QStringList &c : panel) {
        int rc = -1;
        const QString out = m_sim.ctl(c, &rc);
        if (rc != 0) {
            m_error = c.join(' ') + ": " + out;
            return false;
        }
    }
    QDir work(m_sim.workDir());
    if (!work.mkpath("pattern") || !work.mkpath("output")) {
        m_error = "cannot make pattern/ and output/ in " + work.path();
        return false;
    }
    return true;
}

QProcessEnvironment TapfitRun::xEnvironment() const
{
    QProcessEnvironment env = xvfb::environment(m_sim.environment());
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    return env;
}

bool TapfitRun::startTapfit(QProcessEnvironment env, const QStringList &args)
{
    m_tapfit.reset(new QProcess);
    // Replaces any state folder the caller's environment names.
    env.insert("XDG_STATE_HOME", m_state.path());
    m_tapfit->setProcessEnvironment(env);
    m_tapfit->setWorkingDirectory(m_sim.workDir());
    m_tapfit->setProcessChannelMode(QProcess::MergedChannels);
    m_tapfit->start(qEnvironmentVariable("PAD_BIN_DIR") + "/tapfit", QStringList{"--mouse-touch"} + args);
    return m_tapfit->waitForStarted();
}

void TapfitRun::stop()
{
    if (m_tapfit && m_tapfit->state() != QProcess::NotRunning) {
        m_tapfit->kill();
        m_tapfit->waitForFinished();
    }
    m_tapfit.reset();
    m_sim.stop();
    m_out.clear();
}

void TapfitRun::collect()
{
    if (m_tapfit)
        m_out += m_tapfit->readAll();
}

bool TapfitRun::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return xvfb::waitFor([&] {
        collect();
        return done();
    }, timeoutMs);
}

bool TapfitRun::waitForOutput(const QByteArray &text, int timeoutMs, int times)
{
    // Counts over everything collected since the last stop(), so waiting for a second occurrence
    // needs `times` 2.
    return waitFor([&] { return m_out.count(text) >= times; }, timeoutMs);
}

QStringList TapfitRun::windows() const
{
    return xvfb::xdotool({"search", "--onlyvisible", "--pid", QString::number(m_tapfit->processId())})
        .split('\n', Qt::SkipEmptyParts);
}

QPointF TapfitRun::reportedF(double x, double y, bool calibrated) const
{
    const QString out = m_sim.ctl({"report", QString::number(x), QString::number(y)});
    const QRegularExpression re(calibrated ? "calibrated (\\S+) (\\S+)" : "raw (\\S+) (\\S+)");
    const QRegularExpressionMatch m = re.match(out);
    // No match gives a point far off the screen instead of a plausible position.
    if (!m.hasMatch())
        return QPointF(-1000, -1000);
    return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

QString TapfitRun::workPath(const QString &file) const
{
    return QDir(m_sim.workDir()).filePath(file);
}

QString TapfitRun::readWork(const QString &file) const
{
    QFile f(workPath(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

QStringList TapfitRun::values(const QString &file) const
{
    return readWork(file).split(' ', Qt::SkipEmptyParts);
}

int TapfitRun::countValues(const QString &file) const
{
    QFile f(workPath(file));
    // An existing but empty file gives 0, not -1.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split(' ', Qt::SkipEmptyParts).size() : -1;
}

void TapfitRun::shot(const QString &name)
{
    xvfb::screenshot(qEnvironmentVariable("TAPFIT_SHOTS"), name);
}

QString TapfitRun::touchTargets(const QSize &size, const QPoint &origin, QList<QPoint> *clicked)
{
    const int W = size.width(), H = size.height();
    xvfb::clickAt(origin + QPoint(W / 3, H / 3));
    // The file's appearance shows that the opening touch was taken; clicking a target before that
    // could lose the click.
    if (!waitFor([&] { return QFileInfo::exists(workPath("pattern/trainTargetX.txt")); }, 5000))
        return "no run began: " + QString::fromLocal8Bit(m_out);
    const int xs[3] = {W / 10, W / 2, W - W / 10};
    const int ys[3] = {H / 10, H / 2, H - H / 10};
    for (int n = 0; n < 9; ++n) {
        // Targets go column by column: on 1920x1080, n = 5 gives xs[1], ys[2], the point (960,
        // 972). The panel is asked in the area's own coordinates and `origin` is added afterwards.
        const QPoint p = origin + reported(xs[n / 3], ys[n % 3]);
        xvfb::clickAt(p);
        if (clicked)
            *clicked << p;
        // The count must be exactly n + 1, so each touch is stored before the next click.
        if (!waitFor([&] { return countValues("pattern/trainTargetX.txt") == n + 1; }, 5000))
            return QString("target %1 not taken").arg(n + 1);
    }
    return QString();
}

void TapfitRun::holdExit(const QPoint &exit, const QPoint &away)
{
    const auto begun = [&] {
        return !xvfb::windows("Position Calibration").isEmpty() || !xvfb::windows("Message Box").isEmpty()
            || m_out.contains("Ax =");
    };
    QElapsedTimer timer;
    timer.start();
    // The minute is checked only before a press, so the last hold may run past it. The loop ends
    // the same way on success and on timeout; callers have to check what followed.
    while (!begun() && timer.elapsed() < 60000) {
        xvfb::xdotool({"mousemove", QString::number(exit.x()), QString::number(exit.y()), "mousedown", "1"});
        waitFor(begun, 10000);
        xvfb::xdotool({"mousemove", QString::number(away.x()), QString::number(away.y()), "mouseup", "1"});
    }
}

QString TapfitRun::waitForBox(int timeoutMs)
{
    QString box;
    waitFor([&] {
        // value(0) is an empty string while no box shows, which is also what a timeout returns.
        box = xvfb::windows("Message Box").value(0);
        return !box.isEmpty();
    }, timeoutMs);
    return box;
}

bool TapfitRun::answerBox(const QString &box)
{
    return waitFor([&] {
        // Looked up again before every Return, so a box that closed late gets no second key. Each
        // key has 5 seconds to work within the 20 seconds overall.
        if (!xvfb::windows("Message Box").contains(box))
            return true;
        xvfb::xdotool({"windowfocus", "--sync", box});
        xvfb::xdotool({"key", "--window", box, "Return"});
        return waitFor([&] { return !xvfb::windows("Message Box").contains(box); }, 5000);
    }, 20000);
}
