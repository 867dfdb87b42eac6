#include "MainWindow.h"

#include "ButtonLayout.h"
#include "OrientationLog.h"
#include "PaintTest.h"
#include "PointFiles.h"
#include "TestMgr.h"
#include "VerificationScreen.h"
#include "TouchStore.h"
#include "paintBackground.h"
#include "parameter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTouchEvent>

#include <cstdio>

MainWindow::MainWindow(QWidget *parent, bool startClock)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The screen fills the whole window white on every repaint: Qt's own
    // background fill would be one full-screen pass more per frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Without a window manager showFullScreen() keeps the default size.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    showFullScreen();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &MainWindow::updateWindow);
    if (startClock)
        m_timer->start(kClockMs);
}

void MainWindow::setMode(int mode)
{
    m_mode = mode;
    // A new screen has no result table yet.
    paintBackground::instance()->setOutlierText(QString());
    paintBackground::instance()->setExitRefused(false);
    m_holder.reset(mode);
    TestMgr::instance()->setMode(mode);
    OrientationLog::select(mode);
    m_policy.markDirty();
}

void MainWindow::startVerification(double limitPx, double mmPerPx)
{
    const double W = parameter::instance()->screenW();
    const double H = parameter::instance()->screenH();
    m_verification.reset(W, H, limitPx, mmPerPx);
    m_verifyArmed = false;
    setMode(kVerifyMode);
}

void MainWindow::setStatusLine(const QString &line)
{
    if (line == m_statusLine)
        return;
    m_statusLine = line;
    m_policy.markDirty();
    update();
}

bool MainWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            TouchStore::instance()->clearPoints();
            m_policy.markDirty();
            emit backMenu();
        }
        return QMainWindow::event(event);
    case QEvent::TouchBegin:
        if (m_mode == kVerifyMode)
            m_verifyArmed = true;
        Q_FALLTHROUGH();
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        TouchStore::instance()->handleTouchEvent(static_cast<QTouchEvent *>(event));
        m_policy.markDirty();
        update();
        return true;
    case QEvent::Show:
        m_policy.markDirty();
        return QMainWindow::event(event);
    default:
        return QMainWindow::event(event);
    }
}

bool MainWindow::wantsFrame()
{
    if (m_repaintAlways)
        return true;
    // The result table is read back from the point files on every frame:
    // a change to them is a change of the screen.
    const qint64 stamp = pointFilesStamp();
    if (stamp != m_filesStamp) {
        m_filesStamp = stamp;
        m_policy.markDirty();
    }
    return m_policy.wantsFrame();
}

void MainWindow::updateWindow()
{
    if (isVisible() && wantsFrame())
        update();
}

qint64 MainWindow::pointFilesStamp() const
{
    auto *test = dynamic_cast<PaintTest *>(m_holder.held());
    bool table = false;
    if (test) {
        for (IpaintTable *e : test->elements()) {
            auto *b = dynamic_cast<paintBackground *>(e);
            table = table || (b && b->run().resultTableShown());
        }
    }
    if (!table || m_mode != 13)
        return -1;
    // Unsigned: the mix wraps by design (signed overflow would be undefined).
    quint64 stamp = 0;
    for (const char *name : PointFiles::kNames) {
        const QFileInfo info(QString::fromLatin1(name));
        stamp = stamp * 31 + quint64(info.size());
        stamp = stamp * 31 + quint64(info.lastModified().toMSecsSinceEpoch());
    }
    // Never -1, which means "no table shown".
    return qint64(stamp >> 1);
}

RepaintPolicy::Snapshot MainWindow::snapshot() const
{
    RepaintPolicy::Snapshot s;
    const TouchStore *store = TouchStore::instance();
    s.visible.push_back(m_mode);
    s.visible.push_back(store->lastEventType());
    s.visible.push_back(store->points().size());
    s.visible.push_back(paintBackground::instance()->calibrationDone());
    s.visible.push_back(paintBackground::instance()->exitRefused());
    s.visible.push_back(m_verification.current());
    s.visible.push_back(static_cast<int>(m_verification.button()));
    if (auto *test = dynamic_cast<PaintTest *>(m_holder.held())) {
        for (IpaintTable *e : test->elements()) {
            auto *b = dynamic_cast<paintBackground *>(e);
            if (!b)
                continue;
            const SamplingRun &r = b->run();
            s.hidden.push_back(static_cast<int>(r.state()));
            s.hidden.push_back(r.stateTarget());
            s.visible.push_back(r.currentTarget());
            s.visible.push_back(r.retake());
            s.visible.push_back(r.remaining());
            s.visible.push_back(r.count());
            s.visible.push_back(r.lastX());
            s.visible.push_back(r.lastY());
            s.visible.push_back(r.targetX());
            s.visible.push_back(r.targetY());
            s.effect = s.effect || r.state() == SamplingRun::State::Opening;
        }
    }
    for (const QPoint &p : m_trace.lastPoints()) {
        s.visible.push_back(p.x());
        s.visible.push_back(p.y());
    }
    return s;
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    ++m_paintCount;
    const RepaintPolicy::Snapshot before = snapshot();
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_holder.paint(&painter, event);
    if (m_mode == kVerifyMode)
        VerificationScreen::paint(&painter, m_verification, W, H);
    if (!m_statusLine.isEmpty()) {
        painter.save();
        QFont f = painter.font();
        f.setPointSize(20);
        f.setWeight(63);
        painter.setFont(f);
        painter.setPen(Qt::red);
        painter.drawText(QPoint(int(W / 40), int(H - H / 40)), m_statusLine);
        painter.restore();
    }
    m_trace.paint(&painter, event);
    painter.end();

    m_screenFile.ensure(W, H);

    TouchStore *store = TouchStore::instance();
    bool perFrameOutput = false;
    if (store->lastEventType() != 0) {
        const QList<QTouchEvent::TouchPoint> points = store->points();
        for (const QTouchEvent::TouchPoint &tp : points) {
            if (paintBackground::instance()->calibrationDone()
                && ButtonLayout::hit(ButtonLayout::exitCentre(W, H), tp.pos().x(), tp.pos().y())) {
                store->clearPoints();
                m_policy.markDirty();
                // A fit bent by a stray touch is never sent: the table stays
                // and says why.
                if (!paintBackground::instance()->outlierText().isEmpty()) {
                    paintBackground::instance()->setExitRefused(true);
                    std::fprintf(stderr, "EXIT refused: %s\n",
                                 qPrintable(paintBackground::instance()->outlierText()));
                    continue;
                }
                emit autoUpdate();
            }
        }

        if (m_mode == kVerifyMode && m_verifyArmed) {
            for (const QTouchEvent::TouchPoint &tp : points) {
                const bool wasDone = m_verification.done();
                if (m_verification.take(tp.pos().x(), tp.pos().y(), store->lastEventType()))
                    emit verificationTouched(m_verification.current() - 1);
                if (!wasDone && m_verification.done())
                    emit verificationMeasured();
                if (m_verification.button() != VerificationRun::Button::None) {
                    const bool done = m_verification.button() == VerificationRun::Button::Done;
                    store->clearPoints();
                    m_verification.reset(W, H, m_verification.result().limitPx, m_verification.result().mmPerPx);
                    m_verifyArmed = false;
                    m_policy.markDirty();
                    emit verificationClosed(done);
                    break;
                }
            }
        }

        paintBackground *shared = paintBackground::instance();
        switch (m_mode) {
        case 10:
            OrientationLog::write(QStringLiteral("swap=") + QString::number(shared->getSwap(&painter, event) ? 1 : 0));
            perFrameOutput = true;
            break;
        case 11:
            OrientationLog::write(QStringLiteral("invx=") + QString::number(shared->getInvx(&painter, event) ? 1 : 0));
            perFrameOutput = true;
            break;
        case 12:
            OrientationLog::write(QStringLiteral("invy=") + QString::number(shared->getInvy(&painter, event) ? 1 : 0));
            perFrameOutput = true;
            break;
        default:
            break;
        }
    }
    m_policy.framePainted(before, snapshot(), perFrameOutput);
}
