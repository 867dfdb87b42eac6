#include "tapfit_app/ScreenDefinitionFile.h"

#include "calib/ExchangeFiles.h"
#include "tapfit_base/SafeFile.h"

#include <QFileInfo>

QByteArray ScreenDefinitionFile::contentFor(double width, double height)
{
    return (QString::number(width, 'g', 6) + QLatin1Char(' ') + QString::number(height, 'g', 6) + QLatin1Char('\n'))
        .toLatin1();
}

bool ScreenDefinitionFile::ensure(double width, double height)
{
    const QByteArray wanted = contentFor(width, height);
    m_file.setFileName(QString::fromLatin1(calib::exchange::kScreenDef));
    // Only a plain file is read: a symlink or a FIFO at the name is replaced.
    const QFileInfo info(m_file.fileName());
    if (info.isFile() && !info.isSymLink() && m_file.open(QIODevice::ReadOnly)) {
        // One byte more than wanted, to see a longer file.
        const QByteArray held = m_file.read(wanted.size() + 1);
        m_file.close();
        if (held == wanted)
            return false;
    }
    // Renamed into place: a symlink planted at the name is replaced, never
    // written through.
    if (!safefile::replace(m_file.fileName(), wanted))
        return false;
    ++m_writes;
    return true;
}
