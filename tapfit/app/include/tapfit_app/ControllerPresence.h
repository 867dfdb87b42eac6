// Whether a controller answers, looked at every half second while the
// calibration window is up, so a controller that goes away mid-run is said
// on the screen instead of touches silently going nowhere.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class ControllerPresence : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 500;

    // `probe` true when a controller answers; by default a padlink open.
    explicit ControllerPresence(std::function<bool()> probe = {}, QObject *parent = nullptr);

    void start() { m_timer.start(kIntervalMs); }
    void stop() { m_timer.stop(); }
    bool present() const { return m_present; }
    // Looks now.
    void check();

    static bool padlinkProbe();
    // Polls padlinkProbe() until a controller answers, for up to timeoutMs
    // (the pauses through the controller routines' sleep); true once one did.
    static bool waitForController(int timeoutMs);

signals:
    void changed(bool present);

private:
    std::function<bool()> m_probe;
    QTimer m_timer;
    bool m_present = true;
};
