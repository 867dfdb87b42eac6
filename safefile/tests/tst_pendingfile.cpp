// The one way files are replaced: what is at the name, its mode, a folder
// that cannot take a file, the temporary's name and the flush before the
// rename.
#include "safefile/PendingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// The calls the library makes, in order, so the flush can be seen to come
// before the rename. These definitions stand in for the C library's.
namespace {
// Both replacements below append here and init() empties it, so a test can compare the whole
// sequence with what its own calls should have caused.
std::vector<std::string> g_calls;
}

// The real work goes through the raw system call, because calling fsync by name in here would only
// enter this function again.
extern "C" int fsync(int fd)
{
    struct stat st;
    // A failed fstat is logged as a folder too, since only a proven regular file gets the first
    // label.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    g_calls.push_back(regular ? "fsync file" : "fsync folder");
    return int(::syscall(SYS_fsync, fd));
}

// renameat with AT_FDCWD on both sides does what rename does, and it also exists on architectures
// that have no plain rename system call.
extern "C" int rename(const char *from, const char *to)
{
    g_calls.push_back("rename");
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

// Root passes a folder's permissions by CAP_DAC_OVERRIDE: the guard takes
// it out of the effective set for a while, so the folder's mode counts.
class WithoutOverride
{
public:
    // If reading or changing the capabilities fails, m_changed stays false and the destructor
    // restores nothing. For a user without the capability, clearing the bit makes no difference.
    WithoutOverride()
    {
        // Version 3 passes the sets as two 32-bit halves, hence the arrays of two; the zeroed pid
        // means the calling thread.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // CAP_DAC_OVERRIDE is number 1, so its bit (1u << 1 = 2) is in the first half. The
        // permitted set keeps it, which is what lets the destructor raise it again.
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutOverride()
    {
        if (m_changed)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

using safefile::Failure;

class TestPendingFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void writesInOneStep_data();
    void writesInOneStep();
    void flushesBeforeTheRename();
    void temporaryNamesAreUnique();
    void longNameKeepsItsTemporaryShort();
    void keptOpenAfterPlacing();
    void placeNewTriesAnotherName();

private:
    // Names come sorted and joined by spaces, so one string comparison catches anything extra.
    // Hidden is needed because temporaries begin with a dot, System because Qt lists dangling
    // symlinks only with it.
    QString entries() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(' ');
    }
    // The marker keeps a name that cannot be opened (a folder, a dangling link) apart from an
    // empty file. A symlink is followed, so its target's bytes come back.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }
    // lstat, so a symlink reports its own mode (0777 on Linux) and not its target's; that is how
    // the rows below tell a link still in place from a file that replaced it.
    static int modeOf(const QString &path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Link targets live in a second folder, so entries() on the first one lists only the name
    // under test and any leftovers.
    std::unique_ptr<QTemporaryDir> m_outside;
};

// The expected modes depend on a fixed umask: 0640 and 0600 pass 022 unchanged, while a folder
// made with 0777 ends up 0755.
void TestPendingFile::initTestCase()
{
    ::umask(022);
}

// Qt Test runs this before each test function and again before each data row, so no row sees files
// or recorded calls of another.
void TestPendingFile::init()
{
    m_dir.reset(new QTemporaryDir);
    m_outside.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid() && m_outside->isValid());
    g_calls.clear();
}

void TestPendingFile::writesInOneStep_data()
{
    QTest::addColumn<QString>("atName");      // none, file, symlink, dangling, folder
    QTest::addColumn<bool>("createOnly");     // createFile instead of replaceFile
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("content");  // at the name afterwards
    QTest::addColumn<int>("mode");            // of the name afterwards

    const QByteArray fresh("new contents\n");
    const QByteArray old("old");
    const int none = int(Failure::None);
    QTest::newRow("new name") << "none" << false << false << none << 0 << fresh << 0640;
    // 0604 differs from the 0640 that the test asks for, so the row fails if the requested mode is
    // applied over an existing file's own.
    QTest::newRow("a file keeps its mode") << "file" << false << false << none << 0 << fresh << 0604;
    QTest::newRow("a symlink is replaced, not followed") << "symlink" << false << false << none << 0 << fresh << 0640;
    QTest::newRow("a dangling symlink is replaced") << "dangling" << false << false << none << 0 << fresh << 0640;
    // Renaming a file over a folder fails with EISDIR only at the last step, after the temporary
    // was written, so this row also covers its removal.
    QTest::newRow("a folder at the name") << "folder" << false << false << int(Failure::Replace) << EISDIR
                                          << QByteArray("<unreadable>") << 0755;
    QTest::newRow("read-only folder") << "file" << false << true << int(Failure::Create) << EACCES << old << 0604;
    QTest::newRow("create: new name") << "none" << true << false << none << 0 << fresh << 0640;
    QTest::newRow("create: a file is kept") << "file" << true << false << int(Failure::Exists) << EEXIST << old << 0604;
    // The content is read through the surviving link, hence the victim's bytes, while the mode is
    // the link's own.
    QTest::newRow("create: a symlink refuses") << "symlink" << true << false << int(Failure::Exists) << EEXIST
                                               << QByteArray("victim") << 0777;
    QTest::newRow("create: a dangling symlink refuses") << "dangling" << true << false << int(Failure::Exists)
                                                        << EEXIST << QByteArray("<unreadable>") << 0777;
}

void TestPendingFile::writesInOneStep()
{
    QFETCH(QString, atName);
    QFETCH(bool, createOnly);
    QFETCH(bool, readOnlyFolder);
    QFETCH(int, failure);
    QFETCH(int, error);
    QFETCH(QByteArray, content);
    QFETCH(int, mode);

    const QString name = m_dir->filePath("target.bin");
    const QString victim = m_outside->filePath("victim");
    if (atName == "file") {
        write(name, "old");
        QVERIFY(::chmod(QFile::encodeName(name).constData(), 0604) == 0);
    } else if (atName == "symlink" || atName == "dangling") {
        if (atName == "symlink")
            write(victim, "victim");
        QVERIFY(QFile::link(victim, name));
    } else if (atName == "folder") {
        QVERIFY(QDir(m_dir->path()).mkdir("target.bin"));
    }
    if (readOnlyFolder)
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0555) == 0);

    const std::string path = QFile::encodeName(name).toStdString();
    safefile::Outcome outcome;
    {
        // The inner block ends the guard right after the call, so the checks run with the
        // capabilities restored. The folder gets 0755 back before the first check, because a
        // failing QCOMPARE returns at once and the temporary folder could then not be emptied.
        WithoutOverride asAUser;
        outcome = createOnly ? safefile::createFile(path, "new contents\n", 0640)
                             : safefile::replaceFile(path, "new contents\n", 0640);
    }
    ::chmod(QFile::encodeName(m_dir->path()).constData(), 0755);

    QCOMPARE(int(outcome.failure), failure);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.ok(), failure == int(Failure::None));
    if (!outcome.ok())
        QVERIFY(!outcome.reason().empty());
    QCOMPARE(read(name), content);
    QCOMPARE(modeOf(name) & 0777, mode);
    // Nothing else in the folder: no temporary left behind.
    QCOMPARE(entries(), QString("target.bin"));
    // What a link pointed to is never written or created.
    if (atName == "symlink")
        QCOMPARE(read(victim), QByteArray("victim"));
    // Writing through the dangling link would have created its target, so the target must still be
    // missing.
    if (atName == "dangling")
        QVERIFY(!QFileInfo::exists(victim));
}

void TestPendingFile::flushesBeforeTheRename()
{
    const std::string path = QFile::encodeName(m_dir->filePath("data")).toStdString();
    QVERIFY(safefile::replaceFile(path, "1 2 3").ok());
    // The contents on disk before the name changes, then the folder entry.
    QCOMPARE(g_calls, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
}

void TestPendingFile::temporaryNamesAreUnique()
{
    const std::string path = QFile::encodeName(m_dir->filePath("data")).toStdString();
    // A file planted at the old fixed temporary name is never opened.
    write(m_dir->filePath("data.tmp"), "planted");
    // Both are open for the same path at once, which a fixed temporary name could not allow with
    // exclusive creation.
    safefile::PendingFile a(path);
    safefile::PendingFile b(path);
    QVERIFY(a.opened() && b.opened());
    QVERIFY(a.outcome().temporary != b.outcome().temporary);
    QVERIFY(QFileInfo(QString::fromStdString(a.outcome().temporary)).fileName().startsWith(".data."));
    QVERIFY(a.write("a", 1) && b.write("b", 1));
    // The order decides the result: b is placed last and replaces what a has just put there, so
    // the content below is "b".
    QVERIFY(a.place().ok());
    QVERIFY(b.place().ok());
    QCOMPARE(read(m_dir->filePath("data")), QByteArray("b"));
    QCOMPARE(read(m_dir->filePath("data.tmp")), QByteArray("planted"));
    // Both objects are still alive here, so it is place() and not a destructor that left no
    // temporary behind.
    QCOMPARE(entries(), QString("data data.tmp"));
}

// 255 bytes is the usual limit for one name. Adding the dots and the six characters to the whole
// name would give 1 + 255 + 1 + 6 = 263; with the name cut to 64 it is 72.
void TestPendingFile::longNameKeepsItsTemporaryShort()
{
    // The longest name a folder takes still gets a temporary beside it.
    const QString name = QString(255, 'n');
    QVERIFY(safefile::replaceFile(QFile::encodeName(m_dir->filePath(name)).toStdString(), "long").ok());
    QCOMPARE(read(m_dir->filePath(name)), QByteArray("long"));
    QCOMPARE(entries(), name);
}

void TestPendingFile::keptOpenAfterPlacing()
{
    const QString name = m_dir->filePath("log");
    write(name, "an old log");
    safefile::PendingFile file(QFile::encodeName(name).toStdString());
    // Nothing has been written yet, so the name now holds an empty file and the old log is gone.
    QVERIFY(file.place(true).ok());
    // From here the descriptor belongs to the test, which has to close it. It still refers to the
    // renamed file, so the line written through it shows up at the name.
    const int fd = file.release();
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "line\n", 5), ssize_t(5));
    ::close(fd);
    QCOMPARE(read(name), QByteArray("line\n"));
    QCOMPARE(entries(), QString("log"));
}

void TestPendingFile::placeNewTriesAnotherName()
{
    write(m_dir->filePath("first"), "taken");
    safefile::PendingFile file(QFile::encodeName(m_dir->filePath("first")).toStdString(), 0600);
    QVERIFY(file.write("mine", 4));
    // Exists must leave the temporary and its four bytes intact, because the second attempt places
    // the same file without writing again.
    const safefile::Outcome taken = file.placeNew(QFile::encodeName(m_dir->filePath("first")).toStdString());
    QCOMPARE(int(taken.failure), int(Failure::Exists));
    QVERIFY(file.placeNew(QFile::encodeName(m_dir->filePath("second")).toStdString()).ok());
    QCOMPARE(read(m_dir->filePath("first")), QByteArray("taken"));
    QCOMPARE(read(m_dir->filePath("second")), QByteArray("mine"));
    // The file at "first" has 0644 (0666 less the umask), so 0600 here shows that placeNew() uses
    // the requested mode, not that of the file at the constructor's path.
    QCOMPARE(modeOf(m_dir->filePath("second")), 0600);
    QCOMPARE(entries(), QString("first second"));
}

// No application object is created; the tests need only Qt's file classes and no event loop.
QTEST_APPLESS_MAIN(TestPendingFile)
#include "tst_pendingfile.moc"
