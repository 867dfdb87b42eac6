/*
 * Builds an ordered list of folders and looks for a settings file in them, the first hit winning:
 * program folder, user configuration, the install prefix's etc, then the system folders. The list
 * is rebuilt on each find(), so changes to the fields take effect at once.
 */
#include "tapfit_base/SettingsSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QStringList &replacedSystemDirs()
{
    static QStringList dirs;
    return dirs;
}

} // namespace

QStringList SettingsSearch::defaultSystemDirs()
{
    const QStringList &replaced = replacedSystemDirs();
    return replaced.isEmpty() ? QStringList{QStringLiteral("/etc/padsuite")} : replaced;
}

// An empty list brings the built-in default back.
void SettingsSearch::replaceSystemDirs(const QStringList &dirs)
{
    replacedSystemDirs() = dirs;
}

QStringList SettingsSearch::folders() const
{
    QStringList out;
    // Cleaning comes before the duplicate test, so /a/b/ and /a/b count as one folder, kept at its
    // earlier place.
    const auto add = [&out](const QString &dir) {
        if (dir.isEmpty())
            return;
        const QString clean = QDir::cleanPath(dir);
        // Only absolute folders: a relative one would be the working folder.
        if (QDir::isAbsolutePath(clean) && !out.contains(clean))
            out << clean;
    };
    add(programDir);
    // The XDG rule: an unset, empty or relative value means ~/.config.
    if (QDir::isAbsolutePath(xdgConfigHome))
        add(xdgConfigHome + QStringLiteral("/padsuite"));
    else if (QDir::isAbsolutePath(home))
        add(home + QStringLiteral("/.config/padsuite"));
    // <prefix>/bin/tapfit: the prefix's etc/, or /etc for /usr.
    const QFileInfo bin(QDir::cleanPath(programDir));
    // A programDir of /opt/x/bin adds /opt/x/etc/padsuite; /usr/bin and /bin add nothing here.
    if (bin.fileName() == QLatin1String("bin")) {
        const QString prefix = bin.path();
        if (prefix != QLatin1String("/usr") && prefix != QLatin1String("/"))
            add(prefix + QStringLiteral("/etc/padsuite"));
    }
    for (const QString &dir : systemDirs)
        add(dir);
    return out;
}

QString SettingsSearch::find(const QString &fileName) const
{
    const QStringList dirs = folders();
    for (const QString &dir : dirs) {
        const QFileInfo candidate(QDir(dir).filePath(fileName));
        if (candidate.isFile())
            return candidate.filePath();
    }
    // Nothing found: the result is still a path, in the folder of highest priority, so callers
    // can't take it as proof that the file exists.
    return QDir(dirs.isEmpty() ? programDir : dirs.first()).filePath(fileName);
}

SettingsSearch SettingsSearch::fromEnvironment()
{
    SettingsSearch s;
    s.programDir = QCoreApplication::applicationDirPath();
    s.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    s.home = qEnvironmentVariable("HOME");
    return s;
}
