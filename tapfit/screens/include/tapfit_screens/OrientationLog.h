#pragma once

#include "tapfit_base/ScreenMode.h"

#include <QFile>
#include <QString>

// The result file of the orientation check on screen: COA.txt in mode 10,
// INVX.txt in mode 11, INVY.txt in mode 12, one line per check. One per
// process; the file stays open until the next mode change.
class OrientationLog
{
public:
    static OrientationLog *instance();

    // Closes the current file and starts (truncates) the one of the mode;
    // other modes leave it closed.
    static void select(ScreenMode mode);
    // Appends the text and a line end; nothing happens while no file is open.
    static void write(const QString &line);

    static QString fileNameFor(ScreenMode mode);
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_name; }

private:
    OrientationLog() = default;
    OrientationLog(const OrientationLog &) = delete;
    OrientationLog &operator=(const OrientationLog &) = delete;

    QFile m_file;
    QString m_name;
};
