// tapfit's command line, read before QApplication exists so --help and
// --version answer without a display. Only these switches are read; every
// other argument is left alone (Qt takes its own, such as -platform).
#pragma once

#include <QString>
#include <QStringList>

struct TapfitOptions
{
    // Mouse presses, moves and releases act as one touch point.
    bool mouseTouch = false;
    bool help = false;
    bool version = false;
    // --screen NAME|INDEX|WxH+X+Y: the monitor to calibrate on.
    QString screen;
    // --mapping desktop: calibrate against the monitor's place in the whole
    // desktop when X maps the device across it (default: its own monitor).
    bool desktopMapping = false;
    // A switch given wrong; the program says so and ends.
    QString error;

    static TapfitOptions parse(const QStringList &arguments);
    static TapfitOptions parse(int argc, char **argv);
    static QString helpText();
    // "tapfit <version>"
    static QString versionText();
};
