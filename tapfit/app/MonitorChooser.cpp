/*
 * Covers the monitors with frameless panes and blocks in exec() until one of them reports an
 * answer. A pane passes a key or click to its owner's choose(), which stores the index and emits
 * chosen; that signal quits the local event loop, and exec() hides the panes and returns the
 * stored index. The panes have no parent, so the destructor deletes them.
 */
#include "MonitorChooser.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

class ChooserPane : public QWidget
{
public:
    ChooserPane(MonitorChooser *owner, int index, const MonitorList &monitors)
        : m_owner(owner), m_index(index), m_monitors(monitors)
    {
        setWindowTitle(MonitorChooser::title());
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(30, 60, 90));
        p.setPen(Qt::white);
        QFont f = font();
        // The longest line fits the narrowest monitor.
        f.setPixelSize(qMax(12, qMin(height() / 16, width() / 28)));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const Monitor &m = m_monitors[m_index];
        const QString text = QStringLiteral("%1\n%2\n\nCalibrate the controller on this monitor?\n"
                                            "Press %3 or click here.\nEsc: none.")
                                 .arg(m_index + 1)
                                 .arg(m.describe())
                                 .arg(m_index + 1);
        p.drawText(rect(), Qt::AlignCenter, text);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape) {
            m_owner->choose(-1);
            return;
        }
        // Key 1 gives index 0, so key 3 picks index 2. A digit beyond the list is ignored, and the
        // limit of 9 keeps the key codes after the digits from counting, so a tenth monitor needs
        // a click.
        const int n = e->key() - Qt::Key_1;
        if (n >= 0 && n < m_monitors.size() && n < 9)
            m_owner->choose(n);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_owner->choose(m_index);
    }

private:
    MonitorChooser *m_owner;
    int m_index;
    MonitorList m_monitors;
};

QScreen *screenAt(const QRect &geometry)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry() == geometry)
            return s;
    return nullptr;
}

} // namespace

MonitorChooser::MonitorChooser(const MonitorList &monitors)
{
    for (int i = 0; i < monitors.size(); ++i) {
        auto *pane = new ChooserPane(this, i, monitors);
        // Without a window manager the geometry is set before showing.
        pane->setGeometry(monitors[i].geometry);
        // winId() forces the native window into being; without it windowHandle() would still be
        // null when the screen is set.
        pane->winId();
        if (QScreen *s = screenAt(monitors[i].geometry))
            pane->windowHandle()->setScreen(s);
        m_windows.append(pane);
    }
}

MonitorChooser::~MonitorChooser()
{
    qDeleteAll(m_windows);
}

void MonitorChooser::choose(int index)
{
    m_answer = index;
    m_done = true;
    emit chosen(index);
}

int MonitorChooser::exec()
{
    QEventLoop loop;
    connect(this, &MonitorChooser::chosen, &loop, &QEventLoop::quit);
    for (QWidget *w : m_windows) {
        w->show();
        w->raise();
    }
    if (!m_windows.isEmpty())
        m_windows.first()->activateWindow();
    // An answer given before the loop runs would emit chosen with nothing to quit, and exec()
    // would then hang. A second call returns the stored answer without waiting.
    if (!m_done)
        loop.exec();
    for (QWidget *w : m_windows)
        w->hide();
    return m_answer;
}
