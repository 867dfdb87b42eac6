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

    static TapfitOptions parse(const QStringList &arguments);
    static TapfitOptions parse(int argc, char **argv);
    static QString helpText();
    // "tapfit <version>"
    static QString versionText();
};
