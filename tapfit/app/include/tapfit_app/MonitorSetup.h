// Start-up's choice of the touch monitor: the option or setting, the
// device's mapping, the only monitor, or the chooser; then what X does with
// the device there. The desktop comes through IDisplayQuery so tests hand
// in a made-up one, and the question through `ask`.
#pragma once

#include "tapfit_display/DisplayQuery.h"
#include "tapfit_display/MonitorChoice.h"
#include "tapfit_display/TouchMonitor.h"

#include <QString>
#include <QStringList>

#include <functional>

struct MonitorSetup
{
    enum class Status { Ok, Cancelled, Failed };
    Status status = Status::Failed;
    TouchMonitor monitor;
    MonitorChoice choice;
    QString error;
    // What start-up prints (nothing on a one-monitor desktop with the
    // device where it belongs).
    QStringList lines;

    using Ask = std::function<int(const MonitorList &)>;
    static MonitorSetup run(const IDisplayQuery &query, const QString &screenSpec, bool desktopMapping, const Ask &ask);
};
