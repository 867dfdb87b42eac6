// runProcess with Qt's types, for the Qt tests.
#pragma once

#include "ProcessRunner.h"

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace padtest {

// `program` with `args`; `env`, when not empty, is the whole environment.
// Standard errors are kept apart from the output.
inline Command qtCommand(const QString &program, const QStringList &args,
                         const QProcessEnvironment &env = QProcessEnvironment(), const QString &workDir = QString())
{
    Command c;
    c.args.push_back(QFile::encodeName(program).toStdString());
    for (const QString &a : args)
        c.args.push_back(a.toLocal8Bit().toStdString());
    if (!env.isEmpty()) {
        c.replaceEnvironment = true;
        for (const QString &item : env.toStringList())
            c.env.push_back(item.toLocal8Bit().toStdString());
    }
    c.workDir = QFile::encodeName(workDir).toStdString();
    c.mergeErrors = false;
    return c;
}

inline QByteArray bytes(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

} // namespace padtest
