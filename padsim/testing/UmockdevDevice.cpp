/*
 * Builds the sysfs paths and the description text for a mocked USB HID device, and reads and edits
 * HID report descriptors. The paths nest: usbPath starts hidPath, which starts hidrawPath, so
 * port, node and ids must stay the same for as long as a device is in use. description() fills
 * these values into a template, and withCollectionUsage can put the bytes from
 * controllerDescriptor under another usage page. A file that cannot be read gives an empty result
 * and no error, so callers have to test for empty.
 */
#include "UmockdevDevice.h"

#include <umockdev.h>

#include <algorithm>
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

// The search resumes behind the inserted text, so a replacement that contains the token is not
// expanded again. `from` must not be empty: an empty token is found at every position and the loop
// would not end.
void replaceAll(std::string &s, const std::string &from, const std::string &to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A description file's lines without its comments; the empty lines that end
// device records stay.
std::vector<std::string> descriptionLines(const char *path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.empty() || line[0] != '#')
            lines.push_back(line);
    return lines;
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
    // The HID name is bus:vendor:product.instance, 0003 being USB. The port doubles as the
    // instance number: port 1 with ids F0CA and 1234 ends in "0003:F0CA:1234.0001".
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
    const std::vector<std::string> lines = descriptionLines(PAD_HID_DEVICE_DESCRIPTION);
    if (lines.empty())
        return std::string();
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';
    std::string descriptorHex;
    for (std::uint8_t b : descriptor)
        descriptorHex += hex(b, 2, true);
    const std::string hidName = hidPath().substr(hidPath().rfind('/') + 1);
    replaceAll(text, "@PORT@", std::to_string(port));
    replaceAll(text, "@DEVNUM@", std::to_string(port + 1));
    replaceAll(text, "@NODE@", std::to_string(node));
    // Width 1 means no leading zeros, as the kernel writes PRODUCT: vendor 0x00CA gives "ca" here
    // but "00ca" for @vid@. Tokens are case-sensitive, so @vid@ and @VID@ are separate.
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

std::vector<std::uint8_t> controllerDescriptor()
{
    const std::string key = "H: report_descriptor=";
    for (const std::string &line : descriptionLines(PAD_CONTROLLER_DESCRIPTOR)) {
        // The first line with this key decides the result; later ones are not looked at.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const std::string hexText = line.substr(key.size());
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
            const int hi = hexDigit(hexText[i]);
            const int lo = hexDigit(hexText[i + 1]);
            if (hi < 0 || lo < 0)
                return {};
            bytes.push_back(std::uint8_t(hi << 4 | lo));
        }
        // The loop leaves an odd last digit unread. Half a byte means a damaged line, so the
        // result is empty rather than a shortened descriptor; a stray carriage return after the
        // digits ends here too.
        if (hexText.size() % 2 != 0)
            return {};
        return bytes;
    }
    return {};
}

std::vector<std::uint8_t> withCollectionUsage(const std::vector<std::uint8_t> &descriptor, std::uint16_t usagePage,
                                              std::uint8_t usage)
{
    // Short items: a prefix byte (tag, type, data size 0, 1, 2 or 4) and its
    // data. Usage Page is global tag 0 (0x04..0x07), Usage local tag 0
    // (0x08..0x0B); a long item (0xFE) is copied as it is.
    std::vector<std::uint8_t> out;
    // One flag per item kind, so the usages of the reports inside the collection keep their
    // values.
    bool pageDone = false;
    bool usageDone = false;
    std::size_t i = 0;
    while (i < descriptor.size()) {
        const std::uint8_t prefix = descriptor[i];
        // Lengths include the prefix. The low two bits give the data size, with 3 standing for 4
        // bytes: 0x06 is 3 bytes long, 0x27 is 5. A long item has its data size in the second byte
        // and a 3-byte head.
        std::size_t length = 1;
        if (prefix == 0xFE)
            length = i + 1 < descriptor.size() ? 3 + std::size_t(descriptor[i + 1]) : 1;
        else
            length = 1 + ((prefix & 3) == 3 ? 4 : std::size_t(prefix & 3));
        // An item cut off by the end of the descriptor is copied as far as it goes.
        length = std::min(length, descriptor.size() - i);
        if (prefix != 0xFE && (prefix & 0xFC) == 0x04 && !pageDone) {
            // Data is little-endian: page 0xFF00 becomes 06 00 FF. The two-byte form is used
            // whatever the old size was, so replacing 05 01 makes the descriptor one byte longer.
            out.insert(out.end(), {0x06, std::uint8_t(usagePage), std::uint8_t(usagePage >> 8)});
            pageDone = true;
        } else if (prefix != 0xFE && (prefix & 0xFC) == 0x08 && !usageDone) {
            out.insert(out.end(), {0x09, usage});
            usageDone = true;
        } else {
            out.insert(out.end(), descriptor.begin() + std::ptrdiff_t(i), descriptor.begin() + std::ptrdiff_t(i + length));
        }
        i += length;
    }
    return out;
}

} // namespace padtest
