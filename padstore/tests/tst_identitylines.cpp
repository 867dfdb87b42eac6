// The controller's identity as both store formats write and read it: the
// same identities are accepted and refused by the backup and the history,
// and what is read back is what was written.
#include "padstore/CalibrationHistory.h"
#include "padstore/ParamBackup.h"

#include <QtTest>

using padstore::ControllerIdentity;

// Registers std::string with the meta-type system, without which addColumn<std::string> and QFETCH
// could not carry it through a test table.
Q_DECLARE_METATYPE(std::string)

class TestIdentityLines : public QObject
{
    Q_OBJECT
private slots:
    void bothFormatsAgree_data();
    void bothFormatsAgree();
};

// `valid` is the one verdict expected of both formats, so a row cannot describe an identity that
// the backup takes and the history refuses.
void TestIdentityLines::bothFormatsAgree_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chips");
    QTest::addColumn<std::string>("firmware");
    QTest::addColumn<bool>("valid");
    QTest::newRow("type 3, 5 chips") << 3 << 5 << std::string("291") << true;
    QTest::newRow("a firmware text of letters") << 1 << 1 << std::string("v1.2-b") << true;
    QTest::newRow("no type") << 0 << 1 << std::string("291") << false;
    QTest::newRow("no chips") << 1 << 0 << std::string("291") << false;
    QTest::newRow("negative chips") << 1 << -2 << std::string("291") << false;
    QTest::newRow("no firmware") << 1 << 1 << std::string() << false;
    QTest::newRow("firmware of two words") << 1 << 1 << std::string("2 91") << false;
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows
    // it, so the 9 and the 1 would otherwise become part of the escape.
    QTest::newRow("firmware with a control character") << 1 << 1 << std::string("2\x01" "91") << false;
    QTest::newRow("firmware with DEL") << 1 << 1 << std::string("291\x7f") << false;
}

void TestIdentityLines::bothFormatsAgree()
{
    QFETCH(int, type);
    QFETCH(int, chips);
    QFETCH(std::string, firmware);
    QFETCH(bool, valid);
    const ControllerIdentity id{type, chips, firmware};
    const std::string time = "2026-12-16T12:00:00Z";

    padstore::ParamBackup b;
    b.time = time;
    b.id = id;
    b.blocks.push_back({"M", std::vector<std::uint8_t>(padstore::kBackupBlockSize, 0x5A)});
    std::string error;
    // formatBackup refuses by returning an empty string, so the text being non-empty is its
    // verdict on the identity.
    const std::string backupText = padstore::formatBackup(b, &error);
    QCOMPARE(!backupText.empty(), valid);

    padstore::CalibrationRecord r;
    r.time = time;
    r.id = id;
    r.screenW = 1920;
    r.screenH = 1080;
    r.coef[0] = r.coef[4] = 1; // the neutral calibration
    padstore::CalibrationRecord back;
    // The history's verdict is taken after the parse, so it does not matter whether formatting or
    // parsing turns the identity down.
    QCOMPARE(padstore::parseCalibration(padstore::formatCalibration(r), back, &error), valid);
    if (!valid)
        return;
    padstore::ParamBackup backupBack;
    QVERIFY2(padstore::parseBackup(backupText, backupBack, &error), error.c_str());
    QVERIFY(backupBack.id == id);
    QVERIFY(back.id == id);
    QCOMPARE(backupBack.time, time);
    QCOMPARE(back.time, time);
    // The lines after the magic line are the same in both files.
    const std::string lines = "time " + time + "\ntype " + std::to_string(type) + "\nchips "
        + std::to_string(chips) + "\nfirmware " + firmware + "\n";
    // The "\n" in front ties the match to the start of a line. For the first row the run ends in
    // "type 3", "chips 5" and "firmware 291", in that order and with nothing between them.
    QVERIFY(backupText.find("\n" + lines) != std::string::npos);
    QVERIFY(padstore::formatCalibration(r).find("\n" + lines) != std::string::npos);
}

QTEST_APPLESS_MAIN(TestIdentityLines)
#include "tst_identitylines.moc"
