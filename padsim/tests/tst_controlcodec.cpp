// The control message format both ends of the control socket use.
#include "padsim_core/ControlCodec.h"

#include <QtTest>

using namespace padsim;

namespace {

// The tables hold Qt strings, which QCOMPARE can print, while the codec takes std::string. The
// conversion goes through UTF-8.
std::vector<std::string> toStd(const QStringList &l)
{
    std::vector<std::string> v;
    for (const QString &s : l)
        v.push_back(s.toStdString());
    return v;
}

QStringList toQt(const std::vector<std::string> &v)
{
    QStringList l;
    for (const std::string &s : v)
        l << QString::fromStdString(s);
    return l;
}

} // namespace

class TestControlCodec : public QObject
{
    Q_OBJECT

private slots:
    void encodeRequest_data();
    void encodeRequest();
    void argumentWithNul();
    void decodeRequest_data();
    void decodeRequest();
    void reply_data();
    void reply();
};

// In a packet each argument is followed by a NUL, the last one too. The byte arrays need explicit
// lengths, since the constructor would otherwise stop at the first NUL: "status" and its NUL are 7
// bytes.
void TestControlCodec::encodeRequest_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("packet"); // empty: refused
    QTest::addColumn<QString>("error");

    QTest::newRow("one word") << QStringList{"status"} << QByteArray("status\0", 7) << "";
    // The literals are split on purpose: in one piece, \0 followed by 540 would be read as the
    // octal escape \054 and a 0.
    QTest::newRow("arguments") << QStringList{"report", "960", "540"} << QByteArray("report\0" "960\0" "540\0", 15)
                               << "";
    QTest::newRow("empty argument kept") << QStringList{"panel", "", "x"} << QByteArray("panel\0\0x\0", 9) << "";
    QTest::newRow("nothing") << QStringList{} << QByteArray() << "no command given";
    // One letter less than the limit leaves room for the closing NUL, which counts towards it. The
    // next row adds a letter and is refused.
    const QString longest(int(controlcodec::kMaxRequest) - 1, 'a');
    QTest::newRow("exactly the limit") << QStringList{longest} << (longest.toLatin1() + QByteArray(1, '\0')) << "";
    QTest::newRow("over the limit") << QStringList{longest + 'a'} << QByteArray() << "control request too long";
}

void TestControlCodec::encodeRequest()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, packet);
    QFETCH(QString, error);

    std::string why;
    const auto got = controlcodec::encodeRequest(toStd(args), why);
    // An empty packet can stand for refusal because even a single empty argument encodes to one
    // byte.
    QCOMPARE(bool(got), !packet.isEmpty());
    if (got) {
        QCOMPARE(QByteArray::fromStdString(*got), packet);
        // What the client sends, the server reads back unchanged.
        QCOMPARE(toQt(controlcodec::decodeRequest(got->data(), got->size())), args);
    } else {
        // The error text is compared for refused requests only.
        QCOMPARE(QString::fromStdString(why), error);
    }
}

void TestControlCodec::argumentWithNul()
{
    std::string why;
    // The length 3 keeps the NUL inside the string. NUL ends an argument, so this one would come
    // back as two, "M" and "x", if it were accepted.
    QVERIFY(!controlcodec::encodeRequest({"peek", std::string("M\0x", 3)}, why));
    QCOMPARE(why, std::string("argument holds a NUL byte"));
}

void TestControlCodec::decodeRequest_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QStringList>("args");

    // No bytes mean no arguments, which differs from one empty argument.
    QTest::newRow("empty") << QByteArray() << QStringList{};
    // Text after the last NUL still counts as an argument. encodeRequest never produces such a
    // packet, so these rows test decoding alone.
    QTest::newRow("last NUL missing") << QByteArray("fault\0clear", 11) << QStringList{"fault", "clear"};
    // Each NUL ends an argument, even one without text.
    QTest::newRow("NULs only") << QByteArray("\0\0", 2) << QStringList{"", ""};
    // 0xff is not valid UTF-8, so the expected value takes the same conversion as toQt applies to
    // the result.
    QTest::newRow("bytes above 0x7f pass")
        << QByteArray("a\xff\0", 3) << QStringList{QString::fromStdString(std::string("a\xff"))};
}

void TestControlCodec::decodeRequest()
{
    QFETCH(QByteArray, packet);
    QFETCH(QStringList, args);
    QCOMPARE(toQt(controlcodec::decodeRequest(packet.constData(), std::size_t(packet.size()))), args);
}

// The first byte is the verdict, '0' for done and '1' for refused; the rest is the text. Unlike in
// requests, a NUL has no meaning here and stays in the text.
void TestControlCodec::reply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("done, no output") << QByteArray("0") << true << true << QByteArray();
    QTest::newRow("done with output") << QByteArray("0plugged yes\ntype 1") << true << true
                                      << QByteArray("plugged yes\ntype 1");
    QTest::newRow("refused") << QByteArray("1unknown command") << true << false << QByteArray("unknown command");
    QTest::newRow("NUL in the text") << QByteArray("0a\0b", 4) << true << true << QByteArray("a\0b", 3);
    // Without a verdict byte there is no reply, which is not the same as a reply with empty text.
    QTest::newRow("empty packet") << QByteArray() << false << false << QByteArray();
    QTest::newRow("unknown verdict") << QByteArray("2text") << false << false << QByteArray();
}

void TestControlCodec::reply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, valid);
    QFETCH(bool, ok);
    QFETCH(QByteArray, text);

    const auto got = controlcodec::decodeReply(packet.constData(), std::size_t(packet.size()));
    QCOMPARE(bool(got), valid);
    // The invalid rows end here, since there is no reply to look into.
    if (!got)
        return;
    QCOMPARE(got->ok, ok);
    QCOMPARE(QByteArray::fromStdString(got->text), text);
    // Encoding the decoded reply must give the same bytes, which ties both directions to one
    // format.
    QCOMPARE(QByteArray::fromStdString(controlcodec::encodeReply(*got)), packet);
}

QTEST_GUILESS_MAIN(TestControlCodec)
#include "tst_controlcodec.moc"
