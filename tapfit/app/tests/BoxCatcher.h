// Closes the message boxes a test's code opens, and keeps their texts.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class BoxCatcher : public QObject
{
public:
    BoxCatcher()
    {
        m_timer.setInterval(5);
        // A modal box runs its own event loop, in which this timer still fires, so poll() can
        // close the box while the test's code is blocked waiting for it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    QStringList texts;
    QStringList titles;

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || m_seen.contains(box))
                continue;
            m_seen << box;
            texts << box->text();
            titles << box->windowTitle();
            box->done(QMessageBox::Ok);
        }
    }

    QTimer m_timer;
    // The guarded pointers turn null when a box is deleted.
    QList<QPointer<QMessageBox>> m_seen;
};
