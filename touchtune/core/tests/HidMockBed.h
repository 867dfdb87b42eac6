// A umockdev testbed holding mocked HID devices (usb device, interface, hid
// device with its report descriptor, hidraw node), for running the real
// hidapi and libudev code unprivileged. Needs the umockdev preload
// (umockdev-wrapper).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

typedef struct _UMockdevTestbed UMockdevTestbed;

class HidMockBed
{
public:
    HidMockBed();
    ~HidMockBed();
    HidMockBed(const HidMockBed &) = delete;
    HidMockBed &operator=(const HidMockBed &) = delete;

    // False when the process does not run under the umockdev preload.
    bool isMocked() const { return m_mocked; }

    // Adds device number n (hidraw<n>, /dev/hidraw<n>) with the given ids and
    // report descriptor; sends its "add" events. Returns the hidraw node's
    // sysfs path, empty on failure or when n was used before in this testbed.
    QString addDevice(int n, std::uint16_t vid, std::uint16_t pid, const QByteArray &descriptor);
    // Sends "remove" for the hidraw node and drops the device with its parents.
    void removeDevice(int n);
    // Sends an arbitrary event for the hidraw node of device n.
    void uevent(int n, const char *action);

    static QString devNode(int n) { return QStringLiteral("/dev/hidraw%1").arg(n); }

    // Report descriptors: the controller's (or its collection under another
    // usage page or usage), a touch screen's, a keyboard's.
    static QByteArray vendorCollection(std::uint16_t usagePage = 0xFF00, std::uint8_t usage = 0x01);
    static QByteArray touchScreenCollection();
    static QByteArray keyboardCollection();

private:
    UMockdevTestbed *m_bed = nullptr;
    bool m_mocked = false;
    // The testbed keeps a removed device's bus links, so every plug-in takes
    // a fresh port, as a re-plugged device gets a new address.
    int m_nextPort = 1;
    QString m_hidraw[16];
    QString m_usb[16];
};
