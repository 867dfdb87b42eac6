// The state folder: where it goes, how it is created, and the planted
// folders it refuses (a symlink, another user's folder, a shared one).
#include "padstore/StateDir.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat describes a symlink itself and not its target. The mask 07777 keeps the setuid, setgid and
// sticky bits, so a comparison with 0700 fails if one of them is set. A path that cannot be read
// gives 0.
mode_t modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// With lstat a symlink to a folder is not a folder, which is the difference the tests are after.
bool isDirNoLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

class TestStateDir : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void placesFolder_data();
    void placesFolder();
    void createsEachMissingLevelPrivate();
    void keepsAnExistingFolder();
    void refusesPlantedFolder_data();
    void refusesPlantedFolder();
    void refusesBadName_data();
    void refusesBadName();

private:
    QTemporaryDir *m_tmp = nullptr;
    QByteArray m_oldHome, m_oldXdg;
    bool m_hadXdg = false;
};

void TestStateDir::init()
{
    m_tmp = new QTemporaryDir;
    QVERIFY(m_tmp->isValid());
    m_oldHome = qgetenv("HOME");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so this flag
    // is needed to restore the right one of the two.
    m_hadXdg = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    m_oldXdg = qgetenv("XDG_STATE_HOME");
}

// Qt Test runs this after a failed or skipped row as well, so a test may return early without
// leaving its HOME or XDG_STATE_HOME to the next.
void TestStateDir::cleanup()
{
    qputenv("HOME", m_oldHome);
    if (m_hadXdg)
        qputenv("XDG_STATE_HOME", m_oldXdg);
    else
        qunsetenv("XDG_STATE_HOME");
    delete m_tmp;
    m_tmp = nullptr;
}

void TestStateDir::placesFolder_data()
{
    QTest::addColumn<QString>("xdg"); // "<unset>" leaves it out; "@" is the temp folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_STATE_HOME absolute") << "@/state" << "@/state/padsuite/backups";
    QTest::newRow("trailing slashes") << "@/state//" << "@/state/padsuite/backups";
    QTest::newRow("unset: ~/.local/state") << "<unset>" << "@/home/.local/state/padsuite/backups";
    QTest::newRow("empty: ~/.local/state") << "" << "@/home/.local/state/padsuite/backups";
    // A relative path is treated as if the variable were unset, as the XDG base directory rules
    // ask.
    QTest::newRow("relative is ignored") << "state" << "@/home/.local/state/padsuite/backups";
}

void TestStateDir::placesFolder()
{
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    const QString root = m_tmp->path();
    QVERIFY(QDir().mkpath(root + "/home"));
    qputenv("HOME", QFile::encodeName(root + "/home"));
    if (xdg == "<unset>")
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", QFile::encodeName(xdg.replace('@', root)));

    // Relative XDG_STATE_HOME must not create anything in the current folder.
    const QString oldCwd = QDir::currentPath();
    // With the temp folder as current folder, a relative "state" that was wrongly used would
    // appear under `root`, where the last check looks for it.
    QVERIFY(QDir::setCurrent(root));
    std::string error;
    const std::string dir = padstore::stateDir("backups", &error);
    // Put back before the checks, because a failing check returns from the test at once.
    QDir::setCurrent(oldCwd);

    QCOMPARE(QString::fromStdString(dir), expected.replace('@', root));
    QVERIFY2(error.empty(), error.c_str());
    QVERIFY(isDirNoLink(QString::fromStdString(dir)));
    // replace changed `xdg` in place, so the rows with "@" now start with `root` and may have this
    // folder. For the other rows it must not exist.
    QVERIFY(!QFileInfo::exists(root + "/state/padsuite") || xdg.startsWith(root));
}

void TestStateDir::createsEachMissingLevelPrivate()
{
    // Neither "a" nor "a/b" exists yet, so stateDir has to create four levels.
    const QString base = m_tmp->path() + "/a/b";
    qputenv("XDG_STATE_HOME", QFile::encodeName(base));
    // With a umask of 0 nothing is taken off the modes, so 0700 must be what stateDir itself asks
    // for. The umask belongs to the whole process and is put back before the checks.
    const mode_t oldMask = ::umask(0);
    std::string error;
    const std::string dir = padstore::stateDir("calibrations", &error);
    ::umask(oldMask);
    QVERIFY2(!dir.empty(), error.c_str());
    for (const QString &level : {m_tmp->path() + "/a", base, base + "/padsuite", base + "/padsuite/calibrations"})
        QCOMPARE(modeOf(level), mode_t(0700));
}

void TestStateDir::keepsAnExistingFolder()
{
    const QString base = m_tmp->path();
    QVERIFY(QDir().mkpath(base + "/padsuite/backups"));
    ::chmod(QFile::encodeName(base + "/padsuite").constData(), 0755);
    ::chmod(QFile::encodeName(base + "/padsuite/backups").constData(), 0700);
    QFile keep(base + "/padsuite/backups/kept");
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    qputenv("XDG_STATE_HOME", QFile::encodeName(base));
    std::string error;
    QCOMPARE(QString::fromStdString(padstore::stateDir("backups", &error)), base + "/padsuite/backups");
    QVERIFY(QFileInfo::exists(keep.fileName()));
    // The mode is left as found. 0755 lets others read but not write, so it is accepted, unlike
    // the 0770 and 0777 planted in refusesPlantedFolder.
    QCOMPARE(modeOf(base + "/padsuite"), mode_t(0755));
}

// `plant` is a kind, a space and a path below the state folder; the test splits it at the space.
void TestStateDir::refusesPlantedFolder_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("reason");
    QTest::newRow("symlink at padsuite") << "link padsuite" << "symbolic link";
    QTest::newRow("symlink at backups") << "link padsuite/backups" << "symbolic link";
    QTest::newRow("file at backups") << "file padsuite/backups" << "not a folder";
    QTest::newRow("padsuite of another user") << "foreign padsuite" << "another user";
    QTest::newRow("backups of another user") << "foreign padsuite/backups" << "another user";
    QTest::newRow("world-writable backups") << "shared padsuite/backups" << "other users";
    QTest::newRow("group-writable padsuite") << "group padsuite" << "other users";
}

void TestStateDir::refusesPlantedFolder()
{
    QFETCH(QString, plant);
    QFETCH(QString, reason);
    const QString base = m_tmp->path() + "/state";
    const QString target = m_tmp->path() + "/elsewhere";
    QVERIFY(QDir().mkpath(base));
    QVERIFY(QDir().mkpath(target));
    const QString kind = plant.section(' ', 0, 0);
    const QString at = base + "/" + plant.section(' ', 1);
    // Creates the levels above the planted one as ordinary folders. For "link padsuite/backups"
    // that is padsuite, so only the last level gives a reason to refuse.
    QVERIFY(QDir().mkpath(QFileInfo(at).path()));
    const QByteArray atName = QFile::encodeName(at);
    if (kind == "link") {
        QVERIFY(QFile::link(target, at));
    } else if (kind == "file") {
        QFile f(at);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(at));
        if (kind == "foreign") {
            // Only root can give a folder away, so for other users these two rows are skipped, not
            // failed.
            if (::geteuid() != 0)
                QSKIP("handing a folder to another user needs root");
            QCOMPARE(::chown(atName.constData(), 65534, 65534), 0);
        } else {
            // chmod sets the mode exactly, whereas the mode of a folder made by mkpath is cut by
            // the umask.
            QCOMPARE(::chmod(atName.constData(), kind == "shared" ? 0777 : 0770), 0);
        }
    }
    qputenv("XDG_STATE_HOME", QFile::encodeName(base));
    std::string error;
    const std::string dir = padstore::stateDir("backups", &error);
    QVERIFY2(dir.empty(), dir.c_str());
    QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
    // The message must name the planted level itself, so that the user can tell which folder to
    // look at.
    QVERIFY2(QString::fromStdString(error).contains(at), error.c_str());
    // Nothing was created through the planted link.
    QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The name has to be a single path component: a slash, "." or ".." would place the folder
// somewhere other than directly under padsuite.
void TestStateDir::refusesBadName_data()
{
    QTest::addColumn<QString>("sub");
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("path") << "a/b";
    QTest::newRow("escape") << "../../x";
}

void TestStateDir::refusesBadName()
{
    QFETCH(QString, sub);
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_tmp->path()));
    std::string error;
    QVERIFY(padstore::stateDir(sub.toStdString(), &error).empty());
    QVERIFY(!error.empty());
    QVERIFY(!QFileInfo::exists(m_tmp->path() + "/x"));
}

QTEST_GUILESS_MAIN(TestStateDir)
#include "tst_statedir.moc"
