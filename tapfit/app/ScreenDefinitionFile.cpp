#include "ScreenDefinitionFile.h"

#include <QTextStream>

const char *const ScreenDefinitionFile::kName = "pattern/OSscreen_DEF.txt";

QByteArray ScreenDefinitionFile::contentFor(double width, double height)
{
    return (QString::number(width, 'g', 6) + QLatin1Char(' ') + QString::number(height, 'g', 6) + QLatin1Char('\n'))
        .toLatin1();
}

bool ScreenDefinitionFile::ensure(double width, double height)
{
    const QByteArray wanted = contentFor(width, height);
    m_file.setFileName(QString::fromLatin1(kName));
    if (m_file.open(QIODevice::ReadOnly)) {
        // One byte more than wanted, to see a longer file.
        const QByteArray held = m_file.read(wanted.size() + 1);
        m_file.close();
        if (held == wanted)
            return false;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&m_file);
    out << QString::number(width, 'g', 6) << " " << QString::number(height, 'g', 6) << Qt::endl;
    out.flush();
    m_file.close();
    ++m_writes;
    return true;
}
