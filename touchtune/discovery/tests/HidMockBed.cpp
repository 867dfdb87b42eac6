#include "HidMockBed.h"

#include <umockdev.h>

HidMockBed::HidMockBed()
{
    m_bed = umockdev_testbed_new();
    // Asked only after the testbed exists: the answer is cached.
    m_mocked = umockdev_in_mock_environment();
}

HidMockBed::~HidMockBed()
{
    g_object_unref(m_bed);
}

QString HidMockBed::usbPath(int port)
{
    return QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-%1").arg(port);
}

QString HidMockBed::hidPath(int port, std::uint16_t vid, std::uint16_t pid)
{
    const QString name = QStringLiteral("0003:%1:%2.%3")
                             .arg(vid, 4, 16, QLatin1Char('0'))
                             .arg(pid, 4, 16, QLatin1Char('0'))
                             .arg(port, 4, 16, QLatin1Char('0'))
                             .toUpper();
    return usbPath(port) + QStringLiteral("/1-%1:1.0/").arg(port) + name;
}

QString HidMockBed::addDevice(int n, std::uint16_t vid, std::uint16_t pid, const QByteArray &descriptor)
{
    // A node number is never handed out twice: the testbed keeps the node's
    // terminal after a removal.
    if (n < 0 || n >= 16 || m_port[n] != 0)
        return QString();
    const int port = m_nextPort++;
    const QString usb = usbPath(port);
    const QString hid = hidPath(port, vid, pid);
    const QString hidraw = hid + QStringLiteral("/hidraw/hidraw%1").arg(n);
    const QString hidName = hid.section(QLatin1Char('/'), -1);
    const QString v = QStringLiteral("%1").arg(vid, 4, 16, QLatin1Char('0'));
    const QString p = QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0'));
    const QString V = v.toUpper(), P = p.toUpper();

    QString text;
    text += QStringLiteral("P: %1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
                           "A: idVendor=%2\nA: idProduct=%3\nA: bcdDevice=0100\n"
                           "A: manufacturer=Mock Vendor\nA: product=Mock Device %4\nA: serial=SN%4\n"
                           "A: busnum=1\nA: devnum=%5\n\n")
                .arg(usb.mid(4), v, p)
                .arg(n)
                .arg(port + 1);
    text += QStringLiteral("P: %1/1-%2:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: INTERFACE=3/0/0\n"
                           "A: bInterfaceNumber=00\nA: bInterfaceClass=03\n\n")
                .arg(usb.mid(4))
                .arg(port);
    // hidapi skips a hid device without HID_UNIQ.
    text += QStringLiteral("P: %1\nE: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n"
                           "E: HID_ID=0003:0000%2:0000%3\nE: HID_NAME=Mock Device %4\n"
                           "E: HID_PHYS=usb-0000:00:14.0-%5/input0\nE: HID_UNIQ=SN%4\n"
                           "H: report_descriptor=%6\n\n")
                .arg(hid.mid(4), V, P)
                .arg(n)
                .arg(port)
                .arg(QString::fromLatin1(descriptor.toHex().toUpper()));
    // Without the device link hid_enumerate finds nothing.
    text += QStringLiteral("P: %1\nN: hidraw%2\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/hidraw%2\n"
                           "E: MAJOR=241\nE: MINOR=%2\nA: dev=241:%2\nL: device=../../../%3\n\n")
                .arg(hidraw.mid(4))
                .arg(n)
                .arg(hidName);

    GError *err = nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (!umockdev_testbed_add_from_string(m_bed, utf8.constData(), &err)) {
        if (err) {
            qWarning("umockdev: %s", err->message);
            g_error_free(err);
        }
        return QString();
    }
    m_hidraw[n] = hidraw;
    m_port[n] = port;
    return hidraw;
}

void HidMockBed::removeDevice(int n)
{
    if (n < 0 || n >= 16 || m_hidraw[n].isEmpty())
        return;
    // The testbed sends nothing on removal: the event goes first, while the
    // device still exists.
    umockdev_testbed_uevent(m_bed, m_hidraw[n].toUtf8().constData(), "remove");
    // Child first: removing a parent leaves the child's class link behind.
    umockdev_testbed_remove_device(m_bed, m_hidraw[n].toUtf8().constData());
    umockdev_testbed_remove_device(m_bed, usbPath(m_port[n]).toUtf8().constData());
    m_hidraw[n].clear();
}

void HidMockBed::uevent(int n, const char *action)
{
    if (n >= 0 && n < 16 && !m_hidraw[n].isEmpty())
        umockdev_testbed_uevent(m_bed, m_hidraw[n].toUtf8().constData(), action);
}

QByteArray HidMockBed::vendorCollection(std::uint16_t usagePage, std::uint8_t usage)
{
    // One application collection, 64-byte input and output reports.
    const char d[] = {
        0x06, char(usagePage & 0xFF), char(usagePage >> 8), // Usage Page
        0x09, char(usage),                                  // Usage
        char(0xA1), 0x01,                                   // Collection (Application)
        0x15, 0x00, 0x26, char(0xFF), 0x00,                 //   Logical 0..255
        0x75, 0x08, char(0x95), 0x40,                       //   8 bits x 64
        0x09, 0x01, char(0x81), 0x02,                       //   Input
        char(0x95), 0x40, 0x09, 0x01, char(0x91), 0x02,     //   Output
        char(0xC0),                                         // End Collection
    };
    return QByteArray(d, sizeof d);
}

QByteArray HidMockBed::touchScreenCollection()
{
    const char d[] = {
        0x05, 0x0D,                   // Usage Page (Digitizer)
        0x09, 0x04,                   // Usage (Touch Screen)
        char(0xA1), 0x01,             // Collection (Application)
        0x09, 0x42,                   //   Usage (Tip Switch)
        0x15, 0x00, 0x25, 0x01,       //   Logical 0..1
        0x75, 0x01, char(0x95), 0x01, //   1 bit x 1
        char(0x81), 0x02,             //   Input
        0x75, 0x07, char(0x81), 0x03, //   7 bits padding
        char(0xC0),                   // End Collection
    };
    return QByteArray(d, sizeof d);
}

QByteArray HidMockBed::keyboardCollection()
{
    const char d[] = {
        0x05, 0x01,                   // Usage Page (Generic Desktop)
        0x09, 0x06,                   // Usage (Keyboard)
        char(0xA1), 0x01,             // Collection (Application)
        0x05, 0x07,                   //   Usage Page (Keyboard)
        0x19, char(0xE0), 0x29, char(0xE7),
        0x15, 0x00, 0x25, 0x01,
        0x75, 0x01, char(0x95), 0x08,
        char(0x81), 0x02,             //   Input (modifiers)
        char(0xC0),                   // End Collection
    };
    return QByteArray(d, sizeof d);
}
