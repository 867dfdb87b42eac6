/*
 * Builds an absolute path without checking that the file exists; without an application object, an
 * empty folder means the current directory.
 */
#include "touchtune_core/SiblingProgram.h"

#include <QCoreApplication>
#include <QDir>

namespace touchtune {

QString siblingProgram(const QString &name, const QString &toolFolder)
{
    const QString folder = toolFolder.isEmpty() && QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath()
                               : toolFolder;
    return QDir(folder).absoluteFilePath(name);
}

} // namespace touchtune
