#pragma once

#include <QString>
#include <QStringList>

// Where tapfit looks for PJT_Setting.ini, in this order: beside the program
// (as in the build tree), the user's own ($XDG_CONFIG_HOME/padsuite), then
// the installation's: /etc/padsuite, and before it <prefix>/etc/padsuite
// when the program lies in <prefix>/bin with a prefix other than /usr (the
// folder the install puts the default in). The first regular file found is
// read. Never the working folder.
struct SettingsSearch
{
    QString programDir;    // folder of the running executable
    QString xdgConfigHome; // $XDG_CONFIG_HOME as set: may be empty or relative
    QString home;          // $HOME
    // The installation's own folders, looked in last.
    QStringList systemDirs = defaultSystemDirs();

    // The folders looked in, in order, without repeats.
    QStringList folders() const;
    // The first existing regular file named fileName in folders(); when
    // there is none, the path beside the program.
    QString find(const QString &fileName) const;

    // From the running program and its environment.
    static SettingsSearch fromEnvironment();

    // /etc/padsuite, unless a test replaced it.
    static QStringList defaultSystemDirs();
    // Test hook: the system folders every search made from now on looks in,
    // so a test does not depend on what this machine has installed; an
    // empty list restores /etc/padsuite.
    static void replaceSystemDirs(const QStringList &dirs);
};
