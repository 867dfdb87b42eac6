#include "UmockdevDevice.h"

#include <umockdev.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace padtest {

namespace {

std::string hex(unsigned v, int width, bool upper)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, upper ? "%0*X" : "%0*x", width, v);
    return buf;
}

void replaceAll(std::string &s, const std::string &from, const std::string &to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

} // namespace

bool umockdevActive()
{
    // Asked only after a testbed exists: the answer is cached.
    UMockdevTestbed *bed = umockdev_testbed_new();
    const bool active = umockdev_in_mock_environment();
    g_object_unref(bed);
    return active;
}

std::string HidDevice::usbPath() const
{
    return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port);
}

std::string HidDevice::hidPath() const
{
    return usbPath() + "/1-" + std::to_string(port) + ":1.0/0003:" + hex(vendorId, 4, true) + ":" +
           hex(productId, 4, true) + "." + hex(unsigned(port), 4, true);
}

std::string HidDevice::hidrawPath() const
{
    return hidPath() + "/hidraw/hidraw" + std::to_string(node);
}

std::string HidDevice::devNode() const
{
    return "/dev/hidraw" + std::to_string(node);
}

std::string HidDevice::description() const
{
    std::ifstream in(PAD_HID_DEVICE_DESCRIPTION);
    if (!in)
        return std::string();
    std::string text, line;
    while (std::getline(in, line))
        if (line.empty() || line[0] != '#')
            text += line + '\n';
    std::string descriptorHex;
    for (std::uint8_t b : descriptor)
        descriptorHex += hex(b, 2, true);
    const std::string hidName = hidPath().substr(hidPath().rfind('/') + 1);
    replaceAll(text, "@PORT@", std::to_string(port));
    replaceAll(text, "@DEVNUM@", std::to_string(port + 1));
    replaceAll(text, "@NODE@", std::to_string(node));
    replaceAll(text, "@PRODUCT@", hex(vendorId, 1, false) + "/" + hex(productId, 1, false) + "/100");
    replaceAll(text, "@vid@", hex(vendorId, 4, false));
    replaceAll(text, "@pid@", hex(productId, 4, false));
    replaceAll(text, "@VID@", hex(vendorId, 4, true));
    replaceAll(text, "@PID@", hex(productId, 4, true));
    replaceAll(text, "@NAME@", name);
    replaceAll(text, "@SERIAL@", serial);
    replaceAll(text, "@HIDNAME@", hidName);
    replaceAll(text, "@DESCRIPTOR@", descriptorHex);
    return text;
}

} // namespace padtest
