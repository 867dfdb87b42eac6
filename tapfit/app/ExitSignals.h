// SIGTERM, SIGINT and SIGHUP end tapfit the way BYE does: the handler only
// writes the signal's number into a pipe (all it may safely do); the event
// loop reads it and leaves, so the controller is put back before the exit.
#pragma once

#include <QObject>

class QSocketNotifier;

class ExitSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; until an ExitSignals object listens, a signal
    // waits in the pipe.
    static bool install();

    explicit ExitSignals(QObject *parent = nullptr);

    // The signal that ended the loop; 0 for none.
    int received() const { return m_signal; }

signals:
    void arrived(int signo);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_signal = 0;
};
