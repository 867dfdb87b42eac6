#include "tapfit_screens/PointFiles.h"

#include "calib/ExchangeFiles.h"
#include "tapfit_base/SafeFile.h"

#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <sys/stat.h>

namespace {

// What a point file held when it was last read, and how it looked on disk
// then. The result table is drawn on every frame; the files change only
// when a run writes them (or someone edits them).
struct Cached
{
    bool valid = false;
    quint64 writes = 0;
    struct stat st = {};
    bool opened = false;
    QVector<double> values;
};

Cached g_cache[PointFiles::kFiles];
// Bumped by every write through this class: a value appended within the
// clock's resolution still counts as a change.
quint64 g_writes = 0;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec
        && a.st_mode == b.st_mode;
}

} // namespace

const char *const PointFiles::kNames[kFiles] = {
    calib::exchange::kTargetX,
    calib::exchange::kTargetY,
    calib::exchange::kTouchX,
    calib::exchange::kTouchY,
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
    ++g_writes;
    for (const char *name : kNames)
        QFile::remove(QString::fromLatin1(name));
}

void PointFiles::openForWriting()
{
    ++g_writes;
    for (int i = 0; i < kFiles; ++i) {
        if (m_files[i].isOpen())
            m_files[i].close();
        // Never through a symlink planted at the name.
        safefile::openNoFollow(m_files[i], QString::fromLatin1(kNames[i]), QIODevice::WriteOnly | QIODevice::Text);
    }
}

void PointFiles::appendPair(const int pair[kFiles])
{
    for (int i = 0; i < kFiles; ++i) {
        if (!m_files[i].isOpen())
            continue;
        ++g_writes;
        // A stream per value flushes it to the file at once.
        QTextStream out(&m_files[i]);
        out << pair[i] << ' ';
    }
}

void PointFiles::close()
{
    for (QFile &f : m_files) {
        if (f.isOpen()) {
            f.close();
            ++g_writes;
        }
    }
}

bool PointFiles::replacePair(int n, const int pair[kFiles], QString *error)
{
    QByteArray texts[kFiles];
    for (int i = 0; i < kFiles; ++i) {
        QFile in(QString::fromLatin1(kNames[i]));
        if (!in.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read ") + in.fileName();
            return false;
        }
        QTextStream stream(&in);
        QStringList tokens;
        while (true) {
            QString token;
            stream >> token;
            if (token.isEmpty())
                break;
            tokens << token;
        }
        if (n < 1 || tokens.size() < n) {
            if (error)
                *error = in.fileName() + QStringLiteral(" holds no pair %1").arg(n);
            return false;
        }
        tokens[n - 1] = QString::number(pair[i]);
        for (const QString &t : qAsConst(tokens))
            texts[i] += t.toLatin1() + ' ';
    }
    ++g_writes;
    for (int i = 0; i < kFiles; ++i) {
        if (!safefile::replace(QString::fromLatin1(kNames[i]), texts[i], error))
            return false;
    }
    return true;
}

void PointFiles::readBack(Table &table)
{
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString::fromLatin1(kNames[i]);
        Cached &c = g_cache[i];
        struct stat st = {};
        const bool exists = ::stat(kNames[i], &st) == 0;
        if (!(exists && c.valid && c.writes == g_writes && sameFile(c.st, st))) {
            c.valid = exists;
            c.writes = g_writes;
            c.st = st;
            c.values.clear();
            QFile in(name);
            c.opened = in.open(QIODevice::ReadOnly);
            if (c.opened) {
                QTextStream stream(&in);
                while (c.values.size() < Table::kCapacity) {
                    double v = 0;
                    stream >> v;
                    // The trailing separator ends in a failed read, not a value.
                    if (stream.status() != QTextStream::Ok)
                        break;
                    c.values.append(v);
                }
            }
        }
        // A file that cannot be opened keeps the table's list as it was.
        if (!c.opened)
            continue;
        const int n = c.values.size();
        for (int k = 0; k < n; ++k)
            table.values[i][k] = c.values.at(k);
        if (i == 0)
            table.rows = n;
    }
}
