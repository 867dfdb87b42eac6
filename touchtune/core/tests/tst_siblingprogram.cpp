// The suite's programs are found beside the running one (or in the folder a
// caller gives), always by an absolute path: a bare name would be resolved
// through PATH, a relative one against whatever the working folder is.
#include "touchtune_core/SiblingProgram.h"
#include "touchtune_core/ToolRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestSiblingProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_work;

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // A working folder without AUXEXE copies, and apart from the program.
        QVERIFY(QDir::setCurrent(m_work.path()));
        QVERIFY(QDir::cleanPath(QCoreApplication::applicationDirPath()) != QDir::cleanPath(m_work.path()));
    }

    void path_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toolFolder");
        QTest::addColumn<QString>("expected"); // "@bin/" the program's folder, "@cwd/" the working one

        QTest::newRow("beside the program") << "tapfit" << "" << "@bin/tapfit";
        QTest::newRow("a folder given") << "romgrab" << "/opt/pad/bin" << "/opt/pad/bin/romgrab";
        QTest::newRow("trailing slash") << "romwrite" << "/opt/pad/bin/" << "/opt/pad/bin/romwrite";
        QTest::newRow("relative folder made absolute") << "tapfit" << "tools" << "@cwd/tools/tapfit";
        QTest::newRow("current folder made absolute") << "tapfit" << "." << "@cwd/tapfit";
    }
    void path()
    {
        QFETCH(QString, name);
        QFETCH(QString, toolFolder);
        QFETCH(QString, expected);
        expected.replace(QStringLiteral("@bin"), QCoreApplication::applicationDirPath());
        expected.replace(QStringLiteral("@cwd"), QDir::currentPath());

        const QString got = touchtune::siblingProgram(name, toolFolder);
        QVERIFY2(QDir::isAbsolutePath(got), qPrintable(got));
        QCOMPARE(QDir::cleanPath(got), QDir::cleanPath(expected));
    }

    // Without installed copies in the working folder, the dump and update
    // tools are the programs beside touchtune.
    void toolsFallBackToTheirSiblings()
    {
        QCOMPARE(touchtune::dumpToolPath(), touchtune::siblingProgram(QStringLiteral("romgrab")));
        QCOMPARE(touchtune::updateToolPath(), touchtune::siblingProgram(QStringLiteral("romwrite")));
        QCOMPARE(QFileInfo(touchtune::dumpToolPath()).path(), QCoreApplication::applicationDirPath());
    }
};

QTEST_MAIN(TestSiblingProgram)
#include "tst_siblingprogram.moc"
