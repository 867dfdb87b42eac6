// The mocked HID devices' data: the controller's report descriptor read
// from its description file, its collection under other usages, and the
// device description built around it. Needs no umockdev preload.
#include "UmockdevDevice.h"

#include <QtTest>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

// The usage page and usage of a descriptor's first collection, and whether
// its items run to the end with one collection closed: enough to see a
// damaged description file.
struct Collection
{
    int usagePage = -1;
    int usage = -1;
    int collections = 0;
    bool wellFormed = false;
};

Collection firstCollection(const Bytes &d)
{
    Collection c;
    int depth = 0;
    std::size_t i = 0;
    while (i < d.size()) {
        const std::uint8_t prefix = d[i];
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > d.size())
            return c;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < size; ++k)
            value |= std::uint32_t(d[i + 1 + k]) << (8 * k);
        switch (prefix & 0xFC) {
        case 0x04:
            if (c.usagePage < 0)
                c.usagePage = int(value);
            break;
        case 0x08:
            if (c.usage < 0)
                c.usage = int(value);
            break;
        case 0xA0:
            ++depth;
            ++c.collections;
            break;
        case 0xC0:
            --depth;
            break;
        }
        i += 1 + size;
    }
    c.wellFormed = depth == 0;
    return c;
}

} // namespace

class TestUmockdevDevice : public QObject
{
    Q_OBJECT

private slots:
    void controllerDescriptorIsTheVendorCollection()
    {
        const Bytes d = padtest::controllerDescriptor();
        QVERIFY2(!d.empty(), "controller-descriptor.umockdev could not be read");
        const Collection c = firstCollection(d);
        QVERIFY(c.wellFormed);
        QCOMPARE(c.collections, 1);
        QCOMPARE(c.usagePage, 0xFF00);
        QCOMPARE(c.usage, 1);
        // Already the controller's usages: nothing to replace.
        QCOMPARE(padtest::withCollectionUsage(d, 0xFF00, 1), d);
    }

    void otherUsages_data()
    {
        QTest::addColumn<int>("usagePage");
        QTest::addColumn<int>("usage");
        QTest::newRow("the touch screen's page") << 0x000D << 1;
        QTest::newRow("another usage") << 0xFF00 << 2;
        QTest::newRow("one-byte page written as two") << 0x0001 << 6;
    }
    void otherUsages()
    {
        QFETCH(int, usagePage);
        QFETCH(int, usage);
        const Bytes d = padtest::controllerDescriptor();
        const Bytes other = padtest::withCollectionUsage(d, std::uint16_t(usagePage), std::uint8_t(usage));
        const Collection c = firstCollection(other);
        QVERIFY(c.wellFormed);
        QCOMPARE(c.usagePage, usagePage);
        QCOMPARE(c.usage, usage);
        // Only the two items change: the reports stay 64 bytes each way.
        QCOMPARE(other.size(), d.size());
        QCOMPARE(Bytes(other.begin() + 5, other.end()), Bytes(d.begin() + 5, d.end()));
    }

    void descriptionCarriesTheDescriptor()
    {
        padtest::HidDevice dev;
        dev.port = 3;
        dev.node = 2;
        dev.vendorId = 0xF0CA;
        dev.productId = 0x0C33;
        dev.name = "Mock";
        dev.serial = "SN2";
        dev.descriptor = padtest::controllerDescriptor();
        const std::string text = dev.description();
        QVERIFY2(!text.empty(), "hid-device.umockdev could not be read");
        std::string hexText;
        char buf[3];
        for (std::uint8_t b : dev.descriptor) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            hexText += buf;
        }
        QVERIFY(text.find("H: report_descriptor=" + hexText + "\n") != std::string::npos);
        QVERIFY(text.find("E: HID_ID=0003:0000F0CA:00000C33\n") != std::string::npos);
        QVERIFY(text.find("N: hidraw2\n") != std::string::npos);
        // Records stay apart: umockdev reads one device per block.
        QVERIFY(text.find("\n\nP: " + dev.hidrawPath().substr(4) + "\n") != std::string::npos);
        QVERIFY(text.find('@') == std::string::npos);
    }
};

QTEST_MAIN(TestUmockdevDevice)
#include "tst_umockdevdevice.moc"
