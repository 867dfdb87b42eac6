/*
 * Exercises the settings store with small ini files written to temporary folders: target
 * divisions, orientation flags, pixel limits, the screen choice and the screen size. The store is
 * one per process and shared by the tests, so each brings it to the state it needs through reload,
 * setScreenSize or initial. The start is order-bound: initTestCase redirects the user's and the
 * system folders before anything touches the store, and readsBesideTheProgram has to be the first
 * test to use it, because the constructor's search runs only once.
 */
#include "tapfit_base/SettingsSearch.h"
#include "tapfit_base/parameter.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Qt Test runs the private slots in the order they are declared, and runs a slot once for each row
// added by the slot of the same name ending in _data.
class TestParameter : public QObject
{
    Q_OBJECT

private:
    // Holds the fixtures as well as the config, system and work folders, and removes them all when
    // the test object goes.
    QTemporaryDir m_dir;
    // Never reset, so fixtures go to folders 1, 2, 3 and so on across all tests and no path is
    // used twice.
    int m_files = 0;
    // Each fixture in its own folder: QSettings caches a file it has read
    // by path, and a rewrite of the same size within a second looks unchanged.
    QString writeIni(const QByteArray &text)
    {
        const QString sub = QString::number(++m_files);
        if (!QDir(m_dir.path()).mkpath(sub))
            return QString();
        const QString path = m_dir.filePath(sub + QStringLiteral("/PJT_Setting.ini"));
        QFile f(path);
        // An empty path tells the caller that the fixture could not be made.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        // The file is closed as f goes out of scope, which flushes the text before the caller
        // hands the path to reload.
        f.write(text);
        return path;
    }

    QString folder(const QString &name)
    {
        // mkpath also succeeds for a folder that exists already, so asking twice for one name does
        // no harm.
        const QString path = m_dir.filePath(name);
        return QDir().mkpath(path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Nothing of this machine's is looked at: the user's folder and the
        // installation's are empty ones of the test's own.
        const QString config = folder(QStringLiteral("config"));
        const QString system = folder(QStringLiteral("system"));
        QVERIFY(!config.isEmpty() && !system.isEmpty());
        // This and the replaced system folders must come before the first parameter::instance(),
        // whose constructor takes its search folders from them.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        SettingsSearch::replaceSystemDirs({system});
        // The test program's folder holds no settings file either.
        QVERIFY(!QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath("PJT_Setting.ini")));
        // The working folder does, with targets set, and must never be read.
        const QString work = folder(QStringLiteral("work"));
        // Changes the working folder for the whole process, so it stays in force for every later
        // test.
        QVERIFY(QDir::setCurrent(work));
        QFile planted(QDir(work).filePath("PJT_Setting.ini"));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        // 10, 10 and swap=1 all differ from what an absent file gives (0, 0 and false), so reading
        // this file by mistake would show in the next test.
        QVERIFY(planted.write("[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n[COAItem]\nswap=1\n") > 0);
    }

    void readsBesideTheProgram()
    {
        // The first use looks beside the program first and never in the
        // working folder: with no file anywhere else it names the program's
        // folder, finds nothing and keeps the working folder's values out.
        const parameter *p = parameter::instance();
        // When no folder holds the file, the search falls back to the path beside the program, and
        // that is the path reported.
        QCOMPARE(p->settingsPath(), QDir(QCoreApplication::applicationDirPath()).filePath("PJT_Setting.ini"));
        QVERIFY(!p->settingsFileFound());
        QCOMPARE(p->targetXDivision(), 0);
        QCOMPARE(p->targetYDivision(), 0);
        // The built-in value of swap is true, so false here shows that the missing key was really
        // read as 0.
        QVERIFY(!p->swap());
        QCOMPARE(p->missingTargetKeys(), (QStringList{"TARGET_X", "TARGET_Y"}));
        // What the calibration screen says names every folder looked in.
        const QString problem = p->targetProblem();
        // The user's folder is searched as config/padsuite, so the text up to config is enough to
        // find it. The last condition shows that the replaced system folders were the ones used.
        QVERIFY2(problem.contains(QCoreApplication::applicationDirPath()) && problem.contains(m_dir.path() + "/config")
                     && problem.contains(m_dir.path() + "/system") && !problem.contains("/etc/padsuite"),
                 qPrintable(problem));
    }

    void fileValues_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("xDiv");
        QTest::addColumn<int>("yDiv");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<bool>("invx");
        QTest::addColumn<bool>("invy");
        // The keys expected to be reported as giving no target, whether absent, zero or rejected.
        // An empty list means that a target is set.
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<bool>("flagsUsable");

        const QStringList none;
        QTest::newRow("targets only")
            << QByteArray("[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n") << 10 << 10 << false
            << false << false << none << true;
        // Any non-zero whole number turns a flag on, not just 1.
        QTest::newRow("swap=2") << QByteArray("[TargetItem]\nTARGET_X=8\nTARGET_Y=6\n[COAItem]\nswap=2\n")
                                << 8 << 6 << true << false << false << none << true;
        QTest::newRow("swap=0") << QByteArray("[TargetItem]\nTARGET_X=8\nTARGET_Y=6\n[COAItem]\nswap=0\n")
                                << 8 << 6 << false << false << false << none << true;
        // A word makes the flag unusable but does not touch the targets, so missing stays empty.
        QTest::newRow("swap=yes")
            << QByteArray("[TargetItem]\nTARGET_X=8\nTARGET_Y=6\n[COAItem]\nswap=yes\n") << 8 << 6
            << false << false << false << none << false;
        // The groups stand in the opposite order here and invy is -1: neither the order nor the
        // sign matters.
        QTest::newRow("all flags")
            << QByteArray("[COAItem]\nswap=1\ninvx=1\ninvy=-1\n[TargetItem]\nTARGET_X=12\nTARGET_Y=20\n")
            << 12 << 20 << true << true << true << none << true;
        // Known keys in the wrong group count as absent. An absent swap reads as false yet stays
        // usable, so flagsUsable is true.
        QTest::newRow("other group ignored")
            << QByteArray("[COAItem]\nTARGET_X=10\nTARGET_Y=10\n[Other]\nswap=1\n") << 0 << 0 << false
            << false << false << QStringList{"TARGET_X", "TARGET_Y"} << true;
        QTest::newRow("TARGET_X zero")
            << QByteArray("[TargetItem]\nTARGET_X=0\nTARGET_Y=10\n") << 0 << 10 << false << false
            << false << QStringList{"TARGET_X"} << true;
        QTest::newRow("TARGET_Y missing") << QByteArray("[TargetItem]\nTARGET_X=10\n") << 10 << 0 << false
                                          << false << false << QStringList{"TARGET_Y"} << true;
        QTest::newRow("TARGET_Y not a number")
            << QByteArray("[TargetItem]\nTARGET_X=10\nTARGET_Y=ten\n") << 10 << 0 << false << false
            << false << QStringList{"TARGET_Y"} << true;
        // 2.5 is neither rounded nor cut to 2; it fails as a whole number and reads as 0.
        QTest::newRow("TARGET_X fraction")
            << QByteArray("[TargetItem]\nTARGET_X=2.5\nTARGET_Y=4\n") << 0 << 4 << false << false
            << false << QStringList{"TARGET_X"} << true;
        QTest::newRow("empty file") << QByteArray() << 0 << 0 << false << false << false
                                    << QStringList{"TARGET_X", "TARGET_Y"} << true;
        // Values present but unusable: no target, or no flag written.
        QTest::newRow("TARGET_X negative")
            << QByteArray("[TargetItem]\nTARGET_X=-10\nTARGET_Y=10\n") << 0 << 10 << false << false
            << false << QStringList{"TARGET_X"} << true;
        QTest::newRow("TARGET_X 2: one column")
            << QByteArray("[TargetItem]\nTARGET_X=2\nTARGET_Y=10\n") << 0 << 10 << false << false
            << false << QStringList{"TARGET_X"} << true;
        QTest::newRow("TARGET_Y 1") << QByteArray("[TargetItem]\nTARGET_X=10\nTARGET_Y=1\n") << 10 << 0 << false
                                    << false << false << QStringList{"TARGET_Y"} << true;
        QTest::newRow("TARGET_X 3 is the least") << QByteArray("[TargetItem]\nTARGET_X=3\nTARGET_Y=3\n") << 3 << 3
                                                 << false << false << false << none << true;
        // 99999999999 is above 2147483647, the largest 32-bit int, so the conversion fails instead
        // of wrapping round.
        QTest::newRow("invx beyond int")
            << QByteArray("[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n[COAItem]\ninvx=99999999999\n") << 10 << 10
            << false << false << false << none << false;
        QTest::newRow("invy fraction")
            << QByteArray("[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n[COAItem]\ninvy=0.5\n") << 10 << 10
            << false << false << false << none << false;
    }

    void fileValues()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, xDiv);
        QFETCH(int, yDiv);
        QFETCH(bool, swap);
        QFETCH(bool, invx);
        QFETCH(bool, invy);
        QFETCH(QStringList, missing);
        QFETCH(bool, flagsUsable);

        const QString path = writeIni(ini);
        QVERIFY(!path.isEmpty());
        parameter *p = parameter::instance();
        // reload puts back the built-in values before reading, so nothing carries over from the
        // previous row.
        p->reload(path);

        QCOMPARE(p->targetXDivision(), xDiv);
        QCOMPARE(p->targetYDivision(), yDiv);
        QCOMPARE(p->swap(), swap);
        QCOMPARE(p->invx(), invx);
        QCOMPARE(p->invy(), invy);
        // The comparison depends on order: TARGET_X is read, and so listed, before TARGET_Y.
        QCOMPARE(p->missingTargetKeys(), missing);
        QCOMPARE(p->targetSet(), missing.isEmpty());
        QVERIFY(p->settingsFileFound());

        QCOMPARE(p->flagsUsable(), flagsUsable);
        const QString problem = p->targetProblem();
        // Every row with a bad flag also has both targets set. A row with a bad flag and a missing
        // target would get the target message instead and fail here.
        if (!flagsUsable) {
            // The calibration screen says which value and that its flag was not written.
            QVERIFY2(problem.contains("not written") && problem.contains("COAItem"), qPrintable(problem));
        } else if (missing.isEmpty()) {
            // Both divisions and all flags are good, so targetProblem passes on the empty text of
            // flagProblem.
            QVERIFY(problem.isEmpty());
        } else {
            // The file exists in every row, so the message is one of the two wordings for a file
            // that was found: a value quoted as bad, or no non-zero value.
            QVERIFY2(problem.contains("PJT_Setting.ini"), qPrintable(problem));
            for (const QString &key : missing)
                QVERIFY2(problem.contains(key), qPrintable(problem));
            // The screen has one line for the message.
            QVERIFY2(!problem.contains('\n'), qPrintable(problem));
        }

        // Built-in values are never taken from the file.
        QCOMPARE(p->scaleBase(), 478);
        QCOMPARE(p->targetPenWidth(), 3);
        QCOMPARE(p->targetMargin(), 0);
        QCOMPARE(p->linePenWidth(), 0);
        QCOMPARE(p->lineMargin(), 0);
        QCOMPARE(p->lineStep(), 100);
        QCOMPARE(p->targetCount(), 10);
        QCOMPARE(p->targetXMultiple(), 1);
        QCOMPARE(p->targetYMultiple(), 1);
    }

    // A malformed value spoils its own flag only: the other two are read
    // and written as the file says.
    void oneBadFlagKeepsTheOthers_data()
    {
        QTest::addColumn<QByteArray>("coa");
        QTest::addColumn<QString>("usable"); // swap invx invy: 1 usable, 0 not
        QTest::addColumn<QString>("values"); // as read
        // The "key=value" text the message must quote. Several are joined by a comma and a space,
        // in the order swap, invx, invy.
        QTest::addColumn<QString>("named");

        // An unusable flag reads as false, so its digit is 0 in both strings.
        QTest::newRow("swap a word") << QByteArray("swap=yes\ninvx=1\ninvy=1\n") << "011" << "011" << "swap=yes";
        QTest::newRow("invx a fraction") << QByteArray("swap=1\ninvx=0.5\ninvy=1\n") << "101" << "101" << "invx=0.5";
        QTest::newRow("invy beyond int") << QByteArray("swap=1\ninvx=1\ninvy=99999999999\n") << "110" << "110"
                                         << "invy=99999999999";
        // invx=0 is a proper value: usable, yet false. That is why the two strings differ in the
        // middle digit here.
        QTest::newRow("two bad") << QByteArray("swap=x\ninvx=0\ninvy=y\n") << "010" << "000" << "swap=x, invy=y";
    }

    void oneBadFlagKeepsTheOthers()
    {
        QFETCH(QByteArray, coa);
        QFETCH(QString, usable);
        QFETCH(QString, values);
        QFETCH(QString, named);
        parameter *p = parameter::instance();
        // The row's lines follow the [COAItem] heading and so belong to that group.
        p->reload(writeIni("[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n[COAItem]\n" + coa));
        // Same order as the digits in usable and values, so index i means the same flag in all of
        // them.
        const parameter::Flag flags[3] = {parameter::SwapFlag, parameter::InvxFlag, parameter::InvyFlag};
        const char *keys[3] = {"swap", "invx", "invy"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(p->flagUsable(flags[i]), usable.at(i) == QLatin1Char('1'));
        QCOMPARE(p->swap(), values.at(0) == QLatin1Char('1'));
        QCOMPARE(p->invx(), values.at(1) == QLatin1Char('1'));
        QCOMPARE(p->invy(), values.at(2) == QLatin1Char('1'));
        QVERIFY(!p->flagsUsable());
        const QString problem = p->flagProblem();
        QVERIFY2(problem.contains(named) && problem.contains("not written"), qPrintable(problem));
        // The notice names only the bad keys as not written.
        const QString tail = problem.section(QStringLiteral("whole numbers;"), 1);
        // The part before the semicolon quotes the bad values and so holds their names too. Only
        // the part after it says which flags are not written: for "two bad" that is swap and invy,
        // but not invx.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tail.contains(QLatin1String(keys[i])), usable.at(i) == QLatin1Char('0'));
    }

    void missingFile()
    {
        // The folder exists but holds no file, so reload skips the copy and reads the absent path
        // itself.
        QTemporaryDir empty;
        const QString path = empty.filePath("PJT_Setting.ini");
        parameter *p = parameter::instance();
        p->reload(path);

        QCOMPARE(p->targetXDivision(), 0);
        QCOMPARE(p->targetYDivision(), 0);
        // swap starts true but the missing key reads as 0.
        QCOMPARE(p->swap(), false);
        QCOMPARE(p->invx(), false);
        QCOMPARE(p->invy(), false);
        QVERIFY(!p->targetSet());
        QVERIFY(!p->settingsFileFound());
        QCOMPARE(p->missingTargetKeys(), (QStringList{"TARGET_X", "TARGET_Y"}));
        const QString problem = p->targetProblem();
        QVERIFY2(problem.contains("PJT_Setting.ini") && problem.contains("not found")
                     && problem.contains("TARGET_X") && problem.contains("TARGET_Y"),
                 qPrintable(problem));
        // Reading never creates the file.
        QVERIFY(!QFileInfo::exists(path));
    }

    void neverWritesTheFile()
    {
        // The comment, the spaces round one equals sign and the bad flag value are there because a
        // file written back by QSettings would not keep this exact text.
        const QByteArray text("; kept as is\n[TargetItem]\nTARGET_X=10\nTARGET_Y = 10\n[COAItem]\nswap=yes\n");
        const QString path = writeIni(text);
        // Taken before the read, so that rewriting the same bytes would be noticed too.
        const QDateTime before = QFileInfo(path).lastModified();
        parameter::instance()->reload(path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), text);
        QCOMPARE(QFileInfo(path).lastModified(), before);
    }

    void rereadsRewrittenFile()
    {
        // Same path, same size, same time stamp (a rewrite within the file
        // system's clock tick): the new values still count.
        QTemporaryDir dir;
        const QString path = dir.filePath("PJT_Setting.ini");
        // A fixed time a minute back, put on the file in every round, so the time stamp never
        // gives the change away.
        const QDateTime stamp = QDateTime::currentDateTime().addSecs(-60);
        parameter *p = parameter::instance();
        // x runs over 3 to 6 and 10 - x over 7 to 4: both stay at or above the least division of
        // 3, and both have one digit, so the file size never changes. Round 3 writes 3, 7 and
        // swap=1; round 4 writes 4, 6 and swap=0.
        for (int x = 3; x <= 6; ++x) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("[TargetItem]\nTARGET_X=%1\nTARGET_Y=%2\n[COAItem]\nswap=%3\n")
                        .arg(x).arg(10 - x).arg(x % 2).toLatin1());
            f.close();
            // setFileTime needs an open file, and the stamp is set only after the written file is
            // closed, so that flushing the text cannot move it again.
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
            f.close();
            p->reload(path);
            QCOMPARE(p->targetXDivision(), x);
            QCOMPARE(p->targetYDivision(), 10 - x);
            QCOMPARE(p->swap(), x % 2 == 1);
            // The path given to reload is reported, not that of the temporary copy it parsed.
            QCOMPARE(p->settingsPath(), path);
        }
    }

    void scaled_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("v");
        QTest::addColumn<double>("expected");
        // 1920 / 478 is about 4.017; times 3 that is 12.05, floored to 12.
        QTest::newRow("1920 pen") << 1920.0 << 3 << 12.0;
        QTest::newRow("800 pen") << 800.0 << 3 << 5.0;
        // The scale is not rounded before it is applied: 100 * 4.017 is 401.67 and gives 401,
        // where a scale cut to 4 would give 400.
        QTest::newRow("1920 step") << 1920.0 << 100 << 401.0;
        QTest::newRow("base width") << 478.0 << 3 << 3.0;
        QTest::newRow("zero value") << 1920.0 << 0 << 0.0;
        QTest::newRow("no desktop yet") << 0.0 << 3 << 0.0;
        // floor goes away from zero for negative values: -12.05 becomes -13, where a cast to int
        // would give -12.
        QTest::newRow("negative floors down") << 1920.0 << -3 << -13.0;
    }

    void scaled()
    {
        QFETCH(double, width);
        QFETCH(int, v);
        QFETCH(double, expected);
        parameter *p = parameter::instance();
        // The pixel ratio defaults to 1, so the logical width that scaled uses equals the width
        // given.
        p->setScreenSize(width, 1080);
        QCOMPARE(parameter::scaled(v), expected);
        // The same static method, called through the instance pointer.
        QCOMPARE(p->scaled(v), expected);
        QCOMPARE(p->screenW(), width);
        QCOMPARE(p->screenH(), 1080.0);
    }

    // Without OUTLIER_PX the limit is the target ring's radius (H/40), so a
    // touch inside the ring is never red; a value given is kept, 0 too.
    void outlierLimit_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("expected");
        const QByteArray targets("[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n");
        QTest::newRow("missing, 1080 lines") << targets << 1080.0 << 27.0;
        // 768 / 40 is 19.2: the radius is not rounded to whole pixels.
        QTest::newRow("missing, 768 lines") << targets << 768.0 << 19.2;
        QTest::newRow("not a number") << targets + "OUTLIER_PX=far\n" << 1080.0 << 27.0;
        // A negative limit is refused and the built-in -1 stays, which stands for the ring: 1080 /
        // 40 = 27.
        QTest::newRow("negative") << targets + "OUTLIER_PX=-5\n" << 1080.0 << 27.0;
        QTest::newRow("given") << targets + "OUTLIER_PX=20\n" << 1080.0 << 20.0;
        // 0 counts as a given value and must not fall back to the ring.
        QTest::newRow("0: off") << targets + "OUTLIER_PX=0\n" << 1080.0 << 0.0;
    }

    void outlierLimit()
    {
        QFETCH(QByteArray, ini);
        QFETCH(double, height);
        QFETCH(double, expected);
        const QString path = writeIni(ini);
        QVERIFY(!path.isEmpty());
        parameter *p = parameter::instance();
        p->reload(path);
        // The size can be set after the file is read, because the limit is worked out when asked
        // for. Only the height matters.
        p->setScreenSize(1920, height);
        QCOMPARE(p->outlierPx(), expected);
    }

    // The shipped settings leave the limit to the ring.
    void shippedSettingsUseTheRing()
    {
        parameter *p = parameter::instance();
        // The build must define TAPFIT_SHIPPED_INI as a string literal, since QStringLiteral takes
        // nothing else.
        p->reload(QStringLiteral(TAPFIT_SHIPPED_INI));
        // Without this check a wrong path would pass unnoticed, because a file that is not there
        // also gives 27.
        QVERIFY(p->settingsFileFound());
        p->setScreenSize(1920, 1080);
        QCOMPARE(p->outlierPx(), 27.0);
    }

    void initialMeasuresDesktop()
    {
        parameter *p = parameter::instance();
        // Clears the size left by earlier tests, so the values compared below can only come from
        // initial.
        p->setScreenSize(0, 0);
        p->initial();
        QCOMPARE(p->screenW(), double(QApplication::desktop()->width()));
        QCOMPARE(p->screenH(), double(QApplication::desktop()->height()));
        QVERIFY(p->screenW() > 0);
        QVERIFY(p->screenH() > 0);
    }

    // On a desktop of two monitors W and H are the chosen monitor's size,
    // not the desktop's.
    void initialTakesTheMonitor()
    {
        parameter *p = parameter::instance();
        const Monitor main{QStringLiteral("MAIN"), QRect(0, 0, 1920, 1080), QSizeF(508, 286), true};
        // The touch monitor stands to the right of the main one, so the desktop is 1920 + 1280 =
        // 3200 wide. The three widths differ, and a mix-up between them would fail the test.
        const Monitor touch{QStringLiteral("TOUCH"), QRect(1920, 0, 1280, 800), QSizeF(338, 211), false};
        p->initial(TouchMonitor(touch, QSize(3200, 1080), TouchDevice(), TouchMonitor::Mode::Monitor, {main, touch}));
        QCOMPARE(p->screenW(), 1280.0);
        QCOMPARE(p->screenH(), 800.0);
        QCOMPARE(p->touchMonitor().monitor().geometry, QRect(1920, 0, 1280, 800));
        // 3 * 1280 / 478 is about 8.03, so 8.
        QCOMPARE(parameter::scaled(3), std::floor(3 * 1280.0 / 478));
        // Puts the shared store back to a plain screen, so the chosen monitor does not stay behind
        // for later tests.
        p->setScreenSize(1920, 1080);
    }

    // At 200 % a 1920 x 1080 screen is 960 x 540 desktop pixels: W and H
    // are the screen's own pixels, the pens keep their painted width.
    void initialTakesDevicePixels()
    {
        parameter *p = parameter::instance();
        Monitor screen{QStringLiteral("screen"), QRect(0, 0, 960, 540), QSizeF(508, 286), true};
        // The geometry above is in logical pixels; with this ratio 960 x 540 stands for 1920 x
        // 1080 device pixels.
        screen.pixelRatio = 2;
        p->initial(TouchMonitor(screen, QSize(1920, 1080), TouchDevice(), TouchMonitor::Mode::Monitor, {screen}));
        QCOMPARE(p->screenW(), 1920.0);
        QCOMPARE(p->screenH(), 1080.0);
        QCOMPARE(p->pixelRatio(), 2.0);
        QCOMPARE(p->logicalW(), 960.0);
        QCOMPARE(p->logicalH(), 540.0);
        // About 6.03, so 6. Scaling by the 1920 device pixels would give 12 and, painted at 200 %,
        // a pen twice as wide.
        QCOMPARE(parameter::scaled(3), std::floor(3 * 960.0 / 478));
        QVERIFY(p->touchMonitor().fitSpace().isIdentity());
        QCOMPARE(p->touchMonitor().monitorText(),
                 QStringLiteral("screen 960x540+0+0 at 200 % (1920x1080 pixels), 508 x 286 mm"));
        p->setScreenSize(1920, 1080);
        // setScreenSize without a ratio also sets the ratio back to 1; the 2 from above does not
        // stay.
        QCOMPARE(p->pixelRatio(), 1.0);
    }

    void screenSetting_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("screen");
        // A missing key and an empty one both mean that no monitor was chosen. QString compares
        // null and empty as equal, so one expected value serves both rows.
        QTest::newRow("missing") << QByteArray("[TargetItem]\nTARGET_X=10\n") << QString();
        QTest::newRow("empty") << QByteArray("[Display]\nscreen=\n") << QString();
        QTest::newRow("name") << QByteArray("[Display]\nscreen=TOUCH\n") << QString("TOUCH");
        // The text comes back exactly as written; the store does not take the geometry apart.
        QTest::newRow("geometry") << QByteArray("[Display]\nscreen=1280x800+1920+0\n") << QString("1280x800+1920+0");
    }

    void screenSetting()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, screen);
        QTemporaryDir dir;
        const QString path = dir.filePath("PJT_Setting.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        // Closed explicitly because f is still in scope when reload copies the file, and unflushed
        // text would not be in the copy.
        f.close();
        parameter::instance()->reload(path);
        QCOMPARE(parameter::instance()->screenSetting(), screen);
    }
};

// Creates the application object before any test runs; the program's folder, the desktop and the
// screens are all asked from it.
QTEST_MAIN(TestParameter)
#include "tst_parameter.moc"
