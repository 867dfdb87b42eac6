// pattern/OSscreen_DEF.txt: the screen size for the solver, "W H" and a line
// end. Written only when it is missing or says something else, so an idle
// screen does not rewrite it a hundred times a second.
#pragma once

#include <QFile>
#include <QString>

class ScreenDefinitionFile
{
public:
    // The text the file holds for a W x H screen.
    static QByteArray contentFor(double width, double height);

    // Writes the file unless it already holds the text. Nothing happens when
    // it cannot be opened (the folder may be missing). True when written.
    bool ensure(double width, double height);

    int writes() const { return m_writes; }

private:
    QFile m_file;
    int m_writes = 0;
};
