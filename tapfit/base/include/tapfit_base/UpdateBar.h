#pragma once

#include <QString>
#include <QThread>

class ProgressBar;
class QTimer;

// Shows a cycling progress dialog while the GUI thread works. The bar is
// stepped by a timer of the creating thread; the thread itself only sleeps.
class UpdateBar : public QThread
{
public:
    UpdateBar();
    ~UpdateBar() override;

    void setTitle(const QString &title);
    void setSize(int width, int height);

    ProgressBar *dialog() const { return m_bar; }
    QTimer *timer() const { return m_timer; }

protected:
    void run() override;

private:
    ProgressBar *m_bar;
    QTimer *m_timer;
};
