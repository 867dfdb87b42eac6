// Helpers shared by the core tests: fixture images, a temporary current
// directory, the log's lines and captured standard output.
#pragma once

#include "fwimage/ImageLayout.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

// A 64 KiB image with patterned bytes and a recognisable parameter block.
class FixtureImage
{
public:
    explicit FixtureImage(int seed = 1, int size = int(fwimage::kImageSize))
        : bytes(size, '\0')
    {
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + seed * 17) >> 2);
    }
    FixtureImage &u8(quint32 at, int v)
    {
        bytes[int(at)] = char(v);
        return *this;
    }
    FixtureImage &be16(quint32 at, int v) { return u8(at, v >> 8).u8(at + 1, v & 0xFF); }
    FixtureImage &le16(quint32 at, int v) { return u8(at, v & 0xFF).u8(at + 1, v >> 8); }
    // Option record `index` with the given 11 bytes (byte 0 is the marker).
    FixtureImage &record(int index, const QByteArray &rec)
    {
        bytes.replace(int(fwimage::kOptionRecords[index]), rec.size(), rec);
        return *this;
    }
    bool save(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    int at(quint32 offset) const { return quint8(bytes[int(offset)]); }

    QByteArray bytes;
};

// An 11-byte option record: marker, value12 (LE), 3, 4, 5, 6, 7, 8, 9, 10.
inline QByteArray optionRecord(bool marker, int value12, int v3, int v4, int v5, int v6, int v7,
                               int v8, int v9, int v10)
{
    QByteArray r(11, '\0');
    r[0] = char(marker ? 0x55 : 0x00);
    r[1] = char(value12 & 0xFF);
    r[2] = char(value12 >> 8);
    r[3] = char(v3);
    r[4] = char(v4);
    r[5] = char(v5);
    r[6] = char(v6);
    r[7] = char(v7);
    r[8] = char(v8);
    r[9] = char(v9);
    r[10] = char(v10);
    return r;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList logLines(const QString &path = QStringLiteral("test.log"))
{
    const QString text = QString::fromUtf8(readAll(path));
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Makes a fresh temporary directory the current directory for its lifetime.
class TempCurrentDir
{
public:
    TempCurrentDir()
        : m_previous(QDir::currentPath())
    {
        m_dir.setAutoRemove(true);
        QDir::setCurrent(m_dir.path());
    }
    ~TempCurrentDir() { QDir::setCurrent(m_previous); }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

// Sends this process's standard output into a file until stopped.
class StdoutCapture
{
public:
    explicit StdoutCapture(const QString &path)
        : m_path(path)
    {
        std::fflush(stdout);
        m_saved = ::dup(1);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StdoutCapture() { stop(); }
    QString stop()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            ::dup2(m_saved, 1);
            ::close(m_saved);
            m_saved = -1;
        }
        return QString::fromUtf8(readAll(m_path));
    }

private:
    QString m_path;
    int m_saved = -1;
};
