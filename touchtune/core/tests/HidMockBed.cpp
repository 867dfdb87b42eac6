#include "HidMockBed.h"

#include "UmockdevDevice.h"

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

QString HidMockBed::addDevice(int n, std::uint16_t vid, std::uint16_t pid, const QByteArray &descriptor)
{
    // A node number is never handed out twice: the testbed keeps the node's
    // terminal after a removal.
    if (n < 0 || n >= 16 || !m_usb[n].isEmpty())
        return QString();
    if (descriptor.isEmpty()) {
        qWarning("umockdev: no report descriptor (is controller-descriptor.umockdev readable?)");
        return QString();
    }
    padtest::HidDevice d;
    d.port = m_nextPort++;
    d.node = n;
    d.vendorId = vid;
    d.productId = pid;
    d.name = "Mock Device " + std::to_string(n);
    d.serial = "SN" + std::to_string(n);
    d.descriptor.assign(descriptor.begin(), descriptor.end());
    const std::string text = d.description();
    if (text.empty()) {
        qWarning("umockdev: cannot read the device description");
        return QString();
    }

    GError *err = nullptr;
    if (!umockdev_testbed_add_from_string(m_bed, text.c_str(), &err)) {
        if (err) {
            qWarning("umockdev: %s", err->message);
            g_error_free(err);
        }
        return QString();
    }
    m_hidraw[n] = QString::fromStdString(d.hidrawPath());
    m_usb[n] = QString::fromStdString(d.usbPath());
    return m_hidraw[n];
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
    umockdev_testbed_remove_device(m_bed, m_usb[n].toUtf8().constData());
    m_hidraw[n].clear();
}

void HidMockBed::uevent(int n, const char *action)
{
    if (n >= 0 && n < 16 && !m_hidraw[n].isEmpty())
        umockdev_testbed_uevent(m_bed, m_hidraw[n].toUtf8().constData(), action);
}

QByteArray HidMockBed::vendorCollection(std::uint16_t usagePage, std::uint8_t usage)
{
    const std::vector<std::uint8_t> d =
        padtest::withCollectionUsage(padtest::controllerDescriptor(), usagePage, usage);
    return QByteArray(reinterpret_cast<const char *>(d.data()), int(d.size()));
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
