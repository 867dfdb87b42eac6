// The windowed programs answer --help and --version on a console: no
// display, no Qt platform to connect to.
#include "PadVersion.h"
#include "ProcessRunner.h"

#include <QtTest>

// Runs the built programs as child processes with no display in their environment and checks exit
// status, standard output and standard error. The data function makes one row per program,
// argument and platform setting, and the test function runs one row at a time. A program that
// connected to a display before reading its arguments would fail here.
class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
};

void TestConsole::answersWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("platform"); // empty: QT_QPA_PLATFORM unset
    QTest::addColumn<QByteArray>("output");

    for (const char *program : {"touchtune", "tapfit"}) {
        const QByteArray usage = QByteArray("Usage: ") + program
            + (QByteArray(program) == "tapfit" ? " [--mouse-touch] [--screen NAME|INDEX|WxH+X+Y] [--mapping monitor|desktop]\n"
                                              : " [--mouse-touch] [--screen S] [--help] [--version]\n");
        const QByteArray version = QByteArray(program) + " " PAD_VERSION_STRING "\n";
        // With xcb named, a start of the Qt platform would fail for want of a display, so this row
        // shows that the answer comes before that.
        for (const QString &platform : {QString(), QStringLiteral("xcb")}) {
            const QString where = platform.isEmpty() ? QStringLiteral("no platform") : platform;
            QTest::addRow("%s --help, %s", program, qPrintable(where)) << program << "--help" << platform << usage;
            QTest::addRow("%s -h, %s", program, qPrintable(where)) << program << "-h" << platform << usage;
            QTest::addRow("%s --version, %s", program, qPrintable(where))
                << program << "--version" << platform << version;
        }
    }
}

void TestConsole::answersWithoutDisplay()
{
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(QString, platform);
    QFETCH(QByteArray, output);

    padtest::Command c;
    c.args = {padtest::fromEnv("PAD_BIN_DIR", ".") + "/" + program.toStdString(), argument.toStdString()};
    // Taken out of the child's environment, so a desktop session running the tests cannot lend it
    // a display.
    c.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    if (!platform.isEmpty())
        c.env = {"QT_QPA_PLATFORM=" + platform.toStdString()};
    // Standard error is kept apart so that the last check can demand that it is empty.
    c.mergeErrors = false;
    const padtest::RunResult r = padtest::runProcess(c, 30000);
    QVERIFY(r.started);
    QVERIFY2(r.finished && !r.crashed, r.errors.c_str());
    QCOMPARE(r.exitCode, 0);
    // Only the beginning is compared, since --help may go on after the usage line.
    QVERIFY2(QByteArray::fromStdString(r.output).startsWith(output), r.output.c_str());
    // --version is the one line.
    if (argument == QLatin1String("--version"))
        QCOMPARE(QByteArray::fromStdString(r.output), output);
    QCOMPARE(QByteArray::fromStdString(r.errors), QByteArray());
}

// Creates no application object, so the test itself needs no display either.
QTEST_APPLESS_MAIN(TestConsole)
#include "tst_console.moc"
