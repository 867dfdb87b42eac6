// touchtune's own switches. Read before QApplication exists, so --help and
// --version answer without a display; Qt takes its own arguments later.
#pragma once

#include <QString>
#include <QStringList>

namespace touchtune {

struct CommandLine
{
    // Handed on to tapfit: mouse presses act as touches.
    bool mouseTouch = false;
    bool help = false;
    bool version = false;
    // Handed on to tapfit: --screen NAME|INDEX|WxH+X+Y, the monitor it
    // calibrates on; empty when not given.
    QString screen;
};

// Unknown arguments are ignored; the first one (the program) is skipped.
CommandLine parseCommandLine(const QStringList &arguments);
CommandLine parseCommandLine(int argc, char **argv);

QString helpText();
// "touchtune <version>"
QString versionText();

} // namespace touchtune
