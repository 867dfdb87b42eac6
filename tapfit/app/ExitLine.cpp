/*
 * Runs a blocking piece of work between two messages in one frameless window. show() puts up the
 * waiting text, calls work(), then shows the returned line in a local event loop until the timer,
 * a click or a key ends it. An empty line skips that last step and returns at once.
 */
#include "ExitLine.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

class LineWindow : public QLabel
{
public:
    LineWindow()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setObjectName(QStringLiteral("exitLine"));
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setMargin(24);
        QFont f = font();
        f.setPointSize(16);
        setFont(f);
        setStyleSheet(QStringLiteral("background-color:rgb(236,255,255);border:3px solid rgb(111,183,183)"));
        setFixedWidth(900);
    }
    void say(const QString &text)
    {
        setText(text);
        adjustSize();
        if (const QScreen *s = QGuiApplication::primaryScreen())
            move(s->geometry().center() - rect().center());
        show();
        // Drawn now: the work that follows blocks the event loop.
        repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Null until show() starts its loop, so a click or key before that has no effect.
    QEventLoop *loop = nullptr;

protected:
    void mousePressEvent(QMouseEvent *) override { leave(); }
    void keyPressEvent(QKeyEvent *) override { leave(); }

private:
    void leave()
    {
        if (loop)
            loop->quit();
    }
};

} // namespace

namespace ExitLine {

QString show(const QString &waiting, const std::function<QString()> &work, int shownMs)
{
    LineWindow w;
    if (!waiting.isEmpty())
        w.say(waiting);
    const QString line = work();
    if (line.isEmpty())
        return line;
    w.say(line);
    QEventLoop loop;
    w.loop = &loop;
    // With the loop as context, the timer's call is dropped if a click ends the loop first.
    QTimer::singleShot(shownMs, &loop, &QEventLoop::quit);
    loop.exec();
    return line;
}

} // namespace ExitLine
