// The image export: any image size read and written back whole, only the
// six block bytes changed, refusals that change nothing.
#include "SettingsFixture.h"
#include "tapfit_app/Savebin.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Runs the export against image files in a scratch fixture and checks the bytes on disk, the
// returned status and the messages told. Each test gets its own fixture and window, and a message
// sink appends what the window says to a list that the tests read afterwards. The data functions
// supply image sizes and result texts; the tests write them as files, call the export and compare
// the image with what was written. The last test drives the window's buttons instead.
class TestSavebin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportKeepsEveryOtherByte_data();
    void exportKeepsEveryOtherByte();
    void refusals_data();
    void refusals();
    void saveButtonReturnsToMenu();

private:
    std::unique_ptr<SettingsFixture> m_fx;
    std::unique_ptr<Savebin> m_win;
    QStringList m_told;
};

namespace {

// Neighbouring bytes differ by 7 and the values repeat only after 256 bytes, so shifted or blanked
// data shows up in the comparison. At 0xC24F the pattern holds 0x2C, unlike the first byte of each
// expected block, so a skipped write fails too.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + 3) & 0xFF);
    return b;
}

} // namespace

void TestSavebin::init()
{
    m_fx.reset(new SettingsFixture);
    m_win.reset(new Savebin);
    m_told.clear();
    m_win->setMessageSink([this](const QString &t) { m_told << t; });
}

void TestSavebin::cleanup()
{
    // The window goes first, while the fixture it worked with still exists.
    m_win.reset();
    m_fx.reset();
}

void TestSavebin::exportKeepsEveryOtherByte_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("block");
    // The block is the first six numbers with their fractions cut off, one signed byte each: 12.7
    // gives 0x0C, -0.003 gives 0 and -3.5 gives -3, stored as 0xFD. The last two numbers leave no
    // trace in the image.
    QTest::newRow("0xC300 bytes") << 0xC300 << QByteArray("1.02 -0.003 12.7 0.0004 0.98 -3.5 0.001 0.002\n")
                                  << QByteArray("\x01\x00\x0C\x00\x00\xFD", 6);
    // A whole dump, larger than the old 65488-byte buffer.
    QTest::newRow("65536 bytes") << 65536 << QByteArray("-39.99 1.0000003 2 3 4 5 6 7\n")
                                 << QByteArray("\xD9\x01\x02\x03\x04\x05", 6);
    // The explicit length 6 is needed because the block contains zero bytes, at which a plain C
    // string would end.
    QTest::newRow("1 MiB") << (1 << 20) << QByteArray("1 0 0 0 1 0 0 0") << QByteArray("\x01\x00\x00\x00\x01\x00", 6);
}

void TestSavebin::exportKeepsEveryOtherByte()
{
    QFETCH(int, size);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, block);
    const QByteArray image = pattern(size);
    m_fx->write("fw.bin", image);
    m_fx->write("output/result.txt", result);

    QCOMPARE(m_win->exportTo(m_fx->path("fw.bin")), Savebin::Status::Written);
    const QByteArray after = m_fx->read("fw.bin");
    QCOMPARE(after.size(), size);
    QByteArray expected = image;
    // Six bytes replace six, so the expected image keeps its length and differs from the original
    // only at 0xC24F to 0xC254.
    expected.replace(0xC24F, 6, block);
    QVERIFY(after == expected);
    QVERIFY(m_told.isEmpty());
    // No scratch copy left behind.
    QCOMPARE(QDir(m_fx->path(".")).entryList({"fw.bin*"}, QDir::Files), QStringList{"fw.bin"});
}

void TestSavebin::refusals_data()
{
    QTest::addColumn<int>("size");          // -1: no image
    QTest::addColumn<QByteArray>("result"); // empty: no result file
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    // The block's last byte sits at offset 0xC254, so an image needs at least 0xC255 bytes; this
    // one ends just before it.
    QTest::newRow("too short by one") << 0xC254 << QByteArray("1 2 3 4 5 6 7 8") << int(Savebin::Status::ImageTooShort)
                                      << "too short";
    QTest::newRow("empty image") << 0 << QByteArray("1 2 3 4 5 6 7 8") << int(Savebin::Status::ImageTooShort)
                                 << "too short";
    QTest::newRow("no image") << -1 << QByteArray("1 2 3 4 5 6 7 8") << int(Savebin::Status::ImageUnreadable) << "";
    QTest::newRow("no result yet") << 0xC300 << QByteArray() << int(Savebin::Status::NoResult) << "No calibration result";
    QTest::newRow("result cut short") << 0xC300 << QByteArray("1 2 3") << int(Savebin::Status::NoResult)
                                      << "No calibration result";
}

void TestSavebin::refusals()
{
    QFETCH(int, size);
    QFETCH(QByteArray, result);
    QFETCH(int, status);
    QFETCH(QString, told);
    const QByteArray image = pattern(qMax(size, 0));
    // Size 0 still creates an empty file, which is refused as too short, while -1 creates none and
    // is refused as unreadable.
    if (size >= 0)
        m_fx->write("fw.bin", image);
    if (!result.isEmpty())
        m_fx->write("output/result.txt", result);

    QCOMPARE(int(m_win->exportTo(m_fx->path("fw.bin"))), status);
    if (size >= 0)
        QVERIFY(m_fx->read("fw.bin") == image);
    else
        QVERIFY(!QFile::exists(m_fx->path("fw.bin")));
    // An empty expectation means silence; otherwise exactly one message must have come.
    if (told.isEmpty())
        QVERIFY(m_told.isEmpty());
    else
        QVERIFY2(m_told.size() == 1 && m_told.first().contains(told), qPrintable(m_told.join('|')));
    QCOMPARE(QDir(m_fx->path(".")).entryList({"fw.bin.*"}, QDir::Files), QStringList());
}

void TestSavebin::saveButtonReturnsToMenu()
{
    QSignalSpy back(m_win.get(), &Savebin::backMenu);
    m_win->findChild<QPushButton *>("pushButton_save")->click();
    // The spy's count accumulates: save brings it to 1, with no image or result written by this
    // test, and cancel to 2.
    QCOMPARE(back.count(), 1);
    m_win->findChild<QPushButton *>("pushButton_cancel")->click();
    QCOMPARE(back.count(), 2);
    QCOMPARE(m_win->windowTitle(), QString("Dialog"));
    QCOMPARE(m_win->size(), QSize(562, 251));
}

QTEST_MAIN(TestSavebin)
#include "tst_savebin.moc"
