// touchtune's own switches, read after QApplication took its own.
#pragma once

#include <QStringList>

namespace touchtune {

struct CommandLine
{
    // Handed on to tapfit: mouse presses act as touches.
    bool mouseTouch = false;
    // Handed on to tapfit: --screen NAME|INDEX|WxH+X+Y, the monitor it
    // calibrates on; empty when not given.
    QString screen;
};

// Unknown arguments are ignored; the first one (the program) is skipped.
CommandLine parseCommandLine(const QStringList &arguments);

} // namespace touchtune
