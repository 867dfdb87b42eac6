#include "tapfit_app/MainWindow.h"

#include "MouseTouch.h"
#include "tapfit_base/parameter.h"
#include "tapfit_screens/VerificationScreen.h"

#include <QGuiApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTouchEvent>
#include <QWindow>

MainWindow::MainWindow(QWidget *parent, bool startClock)
    : QMainWindow(parent)
{
    CalibrationFrame::Events events;
    events.exitAccepted = [this] { emit autoUpdate(); };
    events.crossTaken = [this](int k) { emit verificationTouched(k); };
    events.verificationMeasured = [this] { emit verificationMeasured(); };
    events.verificationClosed = [this](bool done) { emit verificationClosed(done); };
    events.restoreChosen = [this] { emit restoreChosen(); };
    m_frame.setEvents(std::move(events));

    setAttribute(Qt::WA_AcceptTouchEvents);
    // The screen fills the whole window white on every repaint: Qt's own
    // background fill would be one full-screen pass more per frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Exactly the touch monitor. Without a window manager showFullScreen()
    // keeps the default size and place: the screen and the geometry first.
    // A monitor no screen shows (a size set by hand) leaves the primary.
    const QRect monitor = parameter::instance()->touchMonitor().monitor().geometry;
    QScreen *screen = QGuiApplication::primaryScreen();
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry() == monitor)
            screen = s;
    if (screen) {
        if (screen != QGuiApplication::primaryScreen()) {
            winId();
            windowHandle()->setScreen(screen);
        }
        setGeometry(screen->geometry());
    }
    showFullScreen();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &MainWindow::updateWindow);
    if (startClock)
        m_timer->start(kClockMs);
}

void MainWindow::setMode(ScreenMode mode)
{
    m_frame.setMode(mode);
}

void MainWindow::startVerification(double limitPx, double mmPerPx, const std::string &mmNote)
{
    m_frame.startVerification(limitPx, mmPerPx, mmNote);
}

void MainWindow::offerRestore(const QString &what)
{
    m_frame.offerRestore(what.toStdString());
}

void MainWindow::setStatusLine(const QString &line)
{
    if (line == m_statusLine)
        return;
    m_statusLine = line;
    m_frame.changed();
    update();
}

void MainWindow::setOpeningLines(const QStringList &lines)
{
    if (lines == m_openingLines)
        return;
    m_openingLines = lines;
    m_frame.changed();
    update();
}

void MainWindow::setNoticeLine(const QString &line)
{
    if (line == m_noticeLine)
        return;
    m_noticeLine = line;
    m_frame.changed();
    update();
}

bool MainWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_frame.escape();
            emit backMenu();
        }
        return QMainWindow::event(event);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        m_frame.touch(*static_cast<QTouchEvent *>(event));
        update();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // --mouse-touch on a scaled screen: taken here, so Qt makes no touch
        // of its own (it would put it at the wrong place). Unscaled, Qt's
        // stand-in is exact and keeps its timing.
        if (QCoreApplication::testAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents)
            && parameter::instance()->pixelRatio() != 1) {
            event->accept();
            if (const std::unique_ptr<QTouchEvent> touch = MouseTouch::touchFor(*static_cast<QMouseEvent *>(event))) {
                m_frame.touch(*touch);
                update();
            }
            return true;
        }
        return QMainWindow::event(event);
    case QEvent::Show:
        m_frame.changed();
        return QMainWindow::event(event);
    default:
        return QMainWindow::event(event);
    }
}

void MainWindow::updateWindow()
{
    if (isVisible() && wantsFrame())
        update();
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    ++m_paintCount;
    m_frame.beginFrame(m_trace.lastPoints());
    // Painted in logical pixels.
    const double H = parameter::instance()->logicalH();
    const double W = parameter::instance()->logicalW();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_frame.holder().paint(&painter, event);
    if (m_frame.mode() == ScreenMode::Verification)
        VerificationScreen::paint(&painter, m_frame.verification(), W, H);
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
    if ((!m_openingLines.isEmpty() || !m_noticeLine.isEmpty()) && m_frame.mode() == ScreenMode::Calibration) {
        // Above the first row of targets, on white so the lines read across
        // the reference line.
        painter.save();
        QFont f = painter.font();
        f.setPointSize(14);
        painter.setFont(f);
        const QFontMetrics m(f);
        int y = int(H / 40);
        const int widest = int(W - W / 20);
        for (const QString &line : m_openingLines) {
            QRect box = m.boundingRect(line).adjusted(-6, -2, 6, 2);
            // On a narrow or scaled screen a line is wrapped rather than
            // run off both edges.
            const bool wrap = box.width() > widest;
            if (wrap)
                box = m.boundingRect(QRect(0, 0, widest - 12, int(H)), Qt::AlignCenter | Qt::TextWordWrap, line)
                          .adjusted(-6, -2, 6, 2);
            box.moveTo(int(W / 2) - box.width() / 2, y);
            painter.fillRect(box, Qt::white);
            painter.setPen(QColor(0, 0, 160));
            painter.drawText(box, wrap ? Qt::AlignCenter | Qt::TextWordWrap : Qt::AlignCenter, line);
            y += box.height();
        }
        if (!m_noticeLine.isEmpty()) {
            painter.setPen(Qt::darkRed);
            painter.drawText(QRect(int(W / 40), m_openingLines.isEmpty() ? int(H / 80) : y, int(W - W / 20), int(H / 8)),
                             Qt::TextWordWrap, m_noticeLine);
        }
        painter.restore();
    }
    m_trace.paint(&painter, event);
    painter.end();

    m_frame.endFrame(m_trace.lastPoints());
}
