// A store folder filled with files of the store's own name form whose names
// and times written are chosen by the test: a clock once ahead gives names
// from a later year, a clock moved back gives times written in the future.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

namespace padtest {

// The pruning cases: how many files are there already, the year their
// names say, and how far (seconds) from now they were written.
inline void addPruneRows()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("nameYear");
    QTest::addColumn<qint64>("writtenOffsetS");
    QTest::newRow("50 later-named files") << 50 << 2030 << qint64(-3600);
    QTest::newRow("49 later-named + the new one") << 49 << 2030 << qint64(-3600);
    QTest::newRow("clock moved back: 50 written in the future") << 50 << 2030 << qint64(365 * 24 * 3600);
    QTest::newRow("50 earlier-named, written earlier") << 50 << 2020 << qint64(-3600);
}

// Writes `count` files named <year>0101T000000.<i>Z<suffix>; file i was
// written offsetS + i seconds from now, so file 0 is the least recently
// written. Returns their names, file 0 first.
inline QStringList seedStore(const QString &dir, const QString &suffix, int count, int year, qint64 offsetS,
                             const QByteArray &text)
{
    QStringList names;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const QString name = QString("%1%2T000000.%3Z%4").arg(year).arg("0101").arg(i, 3, 10, QChar('0')).arg(suffix);
        QFile f(dir + "/" + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(text);
        f.close();
        struct utimbuf t;
        t.actime = t.modtime = time_t(now + offsetS + i);
        if (::utime(QFile::encodeName(dir + "/" + name).constData(), &t) != 0)
            return {};
        names << name;
    }
    return names;
}

} // namespace padtest
