#include "tapfit_base/SettingsSearch.h"
#include "tapfit_base/parameter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Where tapfit's settings come from: beside the program, then the user's
// own, then the installation's; never the working folder.
class TestSettingsSearch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    QString folder(const QString &name)
    {
        const QString path = m_root.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    static bool writeIni(const QString &dir, const QByteArray &text)
    {
        QFile f(QDir(dir).filePath(QStringLiteral("PJT_Setting.ini")));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The first use of the store below reads the user's file: the
        // test program's own folder has none.
        QVERIFY(!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("PJT_Setting.ini")));
        const QString config = folder(QStringLiteral("config"));
        QVERIFY(QDir(config).mkpath(QStringLiteral("padsuite")));
        QVERIFY(writeIni(config + QStringLiteral("/padsuite"), "[TargetItem]\nTARGET_X=7\nTARGET_Y=9\n[COAItem]\ninvy=1\n"));
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    }

    void folders_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("package: /usr/bin, then /etc")
            << "/usr/bin" << "/home/u/cfg" << "/home/u"
            << QStringList{"/usr/bin", "/home/u/cfg/padsuite", "/etc/padsuite"};
        QTest::newRow("other prefix: its etc/ before /etc")
            << "/usr/local/bin" << "/home/u/cfg" << "/home/u"
            << QStringList{"/usr/local/bin", "/home/u/cfg/padsuite", "/usr/local/etc/padsuite", "/etc/padsuite"};
        QTest::newRow("not in a bin folder: no prefix")
            << "/opt/pad" << "/c" << "/home/u"
            << QStringList{"/opt/pad", "/c/padsuite", "/etc/padsuite"};
        QTest::newRow("XDG_CONFIG_HOME unset: ~/.config")
            << "/usr/bin" << "" << "/home/u"
            << QStringList{"/usr/bin", "/home/u/.config/padsuite", "/etc/padsuite"};
        // A relative value would be read from the working folder.
        QTest::newRow("XDG_CONFIG_HOME relative: ~/.config")
            << "/usr/bin" << "cfg" << "/home/u"
            << QStringList{"/usr/bin", "/home/u/.config/padsuite", "/etc/padsuite"};
        QTest::newRow("no usable home: no user folder")
            << "/usr/bin" << "" << "home"
            << QStringList{"/usr/bin", "/etc/padsuite"};
        QTest::newRow("relative program folder skipped")
            << "bin" << "/c" << "/home/u"
            << QStringList{"/c/padsuite", "/etc/padsuite"};
        QTest::newRow("repeats and trailing slashes")
            << "/usr/bin/" << "/etc/" << "/home/u"
            << QStringList{"/usr/bin", "/etc/padsuite"};
    }
    void folders()
    {
        QFETCH(QString, program);
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(QStringList, expected);
        SettingsSearch s;
        s.programDir = program;
        s.xdgConfigHome = xdg;
        s.home = home;
        QCOMPARE(s.folders(), expected);
    }

    // Files in every place; each row removes the ones before it.
    void findsTheFirstThatExists()
    {
        // As installed under the prefix find/.
        const QString program = folder(QStringLiteral("find/bin"));
        const QString user = folder(QStringLiteral("find/config/padsuite"));
        const QString installed = folder(QStringLiteral("find/etc/padsuite"));
        const QString work = folder(QStringLiteral("find/work"));
        SettingsSearch s;
        s.programDir = program;
        s.xdgConfigHome = m_root.filePath(QStringLiteral("find/config"));
        // In place of /etc/padsuite, whatever this machine holds there.
        const QString system = folder(QStringLiteral("find/system"));
        s.systemDirs = QStringList{system};
        const QString name = QStringLiteral("PJT_Setting.ini");
        for (const QString &dir : {program, user, installed, system, work})
            QVERIFY(writeIni(dir, "[TargetItem]\nTARGET_X=10\n"));
        // The working folder holds one too, and is never read.
        QVERIFY(QDir::setCurrent(work));

        QCOMPARE(s.find(name), QDir(program).filePath(name));
        QVERIFY(QFile::remove(QDir(program).filePath(name)));
        QCOMPARE(s.find(name), QDir(user).filePath(name));
        QVERIFY(QFile::remove(QDir(user).filePath(name)));
        // A folder of that name is not a settings file.
        QVERIFY(QDir(user).mkdir(name));
        QCOMPARE(s.find(name), QDir(installed).filePath(name));
        QVERIFY(QFile::remove(QDir(installed).filePath(name)));
        QCOMPARE(s.find(name), QDir(system).filePath(name));
        QVERIFY(QFile::remove(QDir(system).filePath(name)));
        // None anywhere: the name beside the program, which the store
        // reports as not found.
        QCOMPARE(s.find(name), QDir(program).filePath(name));
    }

    // The store's first use reads the user's copy, set up in initTestCase.
    void storeReadsTheUsersCopy()
    {
        parameter *p = parameter::instance();
        QCOMPARE(p->settingsPath(), m_root.filePath(QStringLiteral("config/padsuite/PJT_Setting.ini")));
        QVERIFY(p->settingsFileFound());
        QCOMPARE(p->targetXDivision(), 7);
        QCOMPARE(p->targetYDivision(), 9);
        QVERIFY(p->invy());
        QVERIFY(!p->invx());
    }
};

QTEST_MAIN(TestSettingsSearch)
#include "tst_settingssearch.moc"
