#include "PointFiles.h"

#include <QTextStream>

const char *const PointFiles::kNames[kFiles] = {
    "pattern/trainTargetX.txt",
    "pattern/trainTargetY.txt",
    "pattern/trainTouchX.txt",
    "pattern/trainTouchY.txt",
};

PointFiles::PointFiles()
{
    for (int i = 0; i < kFiles; ++i)
        m_files[i].setFileName(QString::fromLatin1(kNames[i]));
}

PointFiles::~PointFiles()
{
    close();
}

void PointFiles::removeAll()
{
    for (const char *name : kNames)
        QFile::remove(QString::fromLatin1(name));
}

void PointFiles::openForWriting()
{
    for (QFile &f : m_files) {
        if (f.isOpen())
            f.close();
        f.open(QIODevice::WriteOnly | QIODevice::Text);
    }
}

void PointFiles::appendPair(const int pair[kFiles])
{
    for (int i = 0; i < kFiles; ++i) {
        if (!m_files[i].isOpen())
            continue;
        // A stream per value flushes it to the file at once.
        QTextStream out(&m_files[i]);
        out << pair[i] << ' ';
    }
}

void PointFiles::close()
{
    for (QFile &f : m_files) {
        if (f.isOpen())
            f.close();
    }
}

void PointFiles::readBack(Table &table)
{
    for (int i = 0; i < kFiles; ++i) {
        QFile in(QString::fromLatin1(kNames[i]));
        if (!in.open(QIODevice::ReadOnly))
            continue;
        QTextStream stream(&in);
        int n = 0;
        while (n < Table::kCapacity) {
            double v = 0;
            stream >> v;
            // The trailing separator ends in a failed read, not a value.
            if (stream.status() != QTextStream::Ok)
                break;
            table.values[i][n++] = v;
        }
        if (i == 0)
            table.rows = n;
    }
}
