#include "tapfit_app/CalibrationFrame.h"

#include "tapfit_base/parameter.h"
#include "tapfit_base/TestMgr.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_screens/ButtonLayout.h"
#include "tapfit_screens/OrientationLog.h"
#include "tapfit_screens/paintBackground.h"
#include "tapfit_screens/PaintTest.h"
#include "tapfit_screens/PointFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTouchEvent>

#include <cmath>
#include <cstdio>

namespace {

// A logical position in device pixels. Qt divided the device pixel by the
// ratio; multiplied back it can miss by a rounding error, which the point
// files' truncation would make a whole pixel.
double toDevice(double v, double k)
{
    const double d = v * k;
    const double whole = std::round(d);
    return std::abs(d - whole) < 1e-6 ? whole : d;
}

// Where the touch points of the latest touch event are now, in the
// screen's device pixels: Qt gives them in logical pixels, with the
// fraction a scaled screen's pixel leaves.
QVector<QPointF> currentTouches()
{
    const double k = parameter::instance()->pixelRatio();
    QVector<QPointF> touches;
    for (const QTouchEvent::TouchPoint &tp : TouchStore::instance()->points())
        touches.append(k == 1 ? tp.pos() : QPointF(toDevice(tp.pos().x(), k), toDevice(tp.pos().y(), k)));
    return touches;
}

// The target elements of the screen shown, in drawing order.
QVector<paintBackground *> elementsOf(const paintObjectHolder &holder)
{
    QVector<paintBackground *> elements;
    if (auto *test = dynamic_cast<PaintTest *>(holder.held())) {
        for (IpaintTable *e : test->elements()) {
            if (auto *b = dynamic_cast<paintBackground *>(e))
                elements.append(b);
        }
    }
    return elements;
}

} // namespace

void CalibrationFrame::setMode(ScreenMode mode)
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

void CalibrationFrame::startVerification(double limitPx, double mmPerPx, const std::string &mmNote)
{
    const double W = parameter::instance()->screenW();
    const double H = parameter::instance()->screenH();
    m_verification.reset(W, H, limitPx, mmPerPx, mmNote, parameter::instance()->pixelRatio());
    m_verifyArmed = false;
    setMode(ScreenMode::Verification);
}

void CalibrationFrame::offerRestore(const std::string &what)
{
    m_verification.offerRestore(what);
    m_policy.markDirty();
}

void CalibrationFrame::touch(const QTouchEvent &event)
{
    if (event.type() == QEvent::TouchBegin && m_mode == ScreenMode::Verification)
        m_verifyArmed = true;
    TouchStore::instance()->handleTouchEvent(event);
    m_policy.markDirty();
}

void CalibrationFrame::escape()
{
    TouchStore::instance()->clearPoints();
    m_policy.markDirty();
}

void CalibrationFrame::changed()
{
    m_policy.markDirty();
}

bool CalibrationFrame::wantsFrame()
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

qint64 CalibrationFrame::pointFilesStamp() const
{
    bool table = false;
    for (const paintBackground *b : elementsOf(m_holder))
        table = table || b->run().resultTableShown();
    if (!table || m_mode != ScreenMode::Calibration)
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

RepaintPolicy::Snapshot CalibrationFrame::snapshot(const QVector<QPoint> &trace) const
{
    RepaintPolicy::Snapshot s;
    const TouchStore *store = TouchStore::instance();
    s.visible.push_back(screenModeId(m_mode));
    s.visible.push_back(store->lastEventType());
    s.visible.push_back(store->points().size());
    s.visible.push_back(paintBackground::instance()->calibrationDone());
    s.visible.push_back(paintBackground::instance()->exitRefused());
    s.visible.push_back(m_verification.current());
    s.visible.push_back(static_cast<int>(m_verification.button()));
    s.visible.push_back(m_verification.restoreShown());
    s.visible.push_back(m_verification.strays());
    for (const paintBackground *b : elementsOf(m_holder)) {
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
    for (const QPoint &p : trace) {
        s.visible.push_back(p.x());
        s.visible.push_back(p.y());
    }
    return s;
}

void CalibrationFrame::beginFrame(const QVector<QPoint> &trace)
{
    m_before = snapshot(trace);
    paintBackground *shared = paintBackground::instance();
    // The buttons show as the run stood when the frame began.
    if (auto *test = dynamic_cast<PaintTest *>(m_holder.held()))
        test->setButtonsShown(shared->calibrationDone());
    if (TestMgr::instance()->mode() != ScreenMode::Calibration)
        return;
    const QVector<QPointF> touches = currentTouches();
    const int eventType = TouchStore::instance()->lastEventType();
    for (paintBackground *b : elementsOf(m_holder))
        b->sampler().step(touches, eventType, shared->flags());
}

void CalibrationFrame::endFrame(const QVector<QPoint> &trace)
{
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();
    m_screenFile.ensure(W, H);

    const TouchStore *store = TouchStore::instance();
    bool perFrameOutput = false;
    if (store->lastEventType() != 0) {
        // Both see the points as the frame found them, even once EXIT has
        // emptied the store.
        const QVector<QPointF> touches = currentTouches();
        takeExit(touches, W, H);
        if (m_mode == ScreenMode::Verification && m_verifyArmed)
            takeVerification(touches, store->lastEventType(), W, H);
        perFrameOutput = checkOrientation(currentTouches(), W, H);
    }
    m_policy.framePainted(m_before, snapshot(trace), perFrameOutput);
}

bool CalibrationFrame::onScreen(const QPointF &raw, QPointF &at) const
{
    for (const paintBackground *b : elementsOf(m_holder)) {
        if (b->run().resultTableShown())
            return b->sampler().screenPosition(raw, at);
    }
    at = raw;
    return true;
}

void CalibrationFrame::takeExit(const QVector<QPointF> &touches, double W, double H)
{
    paintBackground *shared = paintBackground::instance();
    // The button is drawn in logical pixels.
    const double k = parameter::instance()->pixelRatio();
    for (const QPointF &p : touches) {
        // Where the finger was: the controller still reports raw touches.
        QPointF at;
        if (!shared->calibrationDone() || !onScreen(p, at)
            || !ButtonLayout::hit(ButtonLayout::exitCentre(W / k, H / k), at.x() / k, at.y() / k))
            continue;
        TouchStore::instance()->clearPoints();
        m_policy.markDirty();
        // A fit bent by a stray touch is never sent: the table stays and
        // says why.
        if (!shared->outlierText().isEmpty()) {
            shared->setExitRefused(true);
            std::fprintf(stderr, "EXIT refused: %s\n", qPrintable(shared->outlierText()));
            continue;
        }
        if (m_events.exitAccepted)
            m_events.exitAccepted();
    }
}

void CalibrationFrame::takeVerification(const QVector<QPointF> &touches, int eventType, double W, double H)
{
    for (const QPointF &p : touches) {
        const bool wasDone = m_verification.done();
        const int strays = m_verification.strays();
        if (m_verification.take(p.x(), p.y(), eventType) && m_events.crossTaken)
            m_events.crossTaken(m_verification.current() - 1);
        if (m_verification.strays() != strays) {
            std::printf("verification: a touch %.0f px from cross %d is asked again\n",
                        m_verification.strayDistance(), m_verification.current() + 1);
            std::fflush(stdout);
        }
        if (!wasDone && m_verification.done() && m_events.verificationMeasured)
            m_events.verificationMeasured();
        const VerificationRun::Button button = m_verification.button();
        if (button != VerificationRun::Button::None) {
            TouchStore::instance()->clearPoints();
            m_verification.reset(W, H, m_verification.result().limitPx, m_verification.result().mmPerPx,
                                 m_verification.result().mmNote, m_verification.pixelRatio());
            m_verifyArmed = false;
            m_policy.markDirty();
            if (button == VerificationRun::Button::Restore) {
                if (m_events.restoreChosen)
                    m_events.restoreChosen();
            } else if (m_events.verificationClosed) {
                m_events.verificationClosed(button == VerificationRun::Button::Done);
            }
            break;
        }
    }
}

// One log line per frame while a check is shown, on the points as they
// are now.
bool CalibrationFrame::checkOrientation(const QVector<QPointF> &touches, double W, double H)
{
    switch (m_mode) {
    case ScreenMode::SwapCheck:
        OrientationLog::write(QStringLiteral("swap=") + QString::number(m_orientation.getSwap(touches, W, H) ? 1 : 0));
        return true;
    case ScreenMode::InvxCheck:
        OrientationLog::write(QStringLiteral("invx=") + QString::number(m_orientation.getInvx(touches, W, H) ? 1 : 0));
        return true;
    case ScreenMode::InvyCheck:
        OrientationLog::write(QStringLiteral("invy=") + QString::number(m_orientation.getInvy(touches, W, H) ? 1 : 0));
        return true;
    default:
        return false;
    }
}
