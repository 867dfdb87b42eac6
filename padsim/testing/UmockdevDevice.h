// Mocked USB HID devices for umockdev testbeds, from the one description
// in hid-device.umockdev, the controller's report descriptor from
// controller-descriptor.umockdev, and the check that the umockdev preload
// is there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace padtest {

// What a umockdev test's main returns when the mock cannot be used: CTest
// reports the test skipped.
constexpr int kSkipReturnCode = 77;

// True when this process runs under the umockdev preload (umockdev-wrapper).
bool umockdevActive();

struct HidDevice
{
    int port = 1;            // USB port: 1-<port> on bus 1
    int node = 0;            // hidraw<node>, /dev/hidraw<node>
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string name;        // product and HID name
    std::string serial;      // HID_UNIQ
    std::vector<std::uint8_t> descriptor;

    // sysfs paths as umockdev takes them (from /sys).
    std::string usbPath() const;
    std::string hidPath() const;
    std::string hidrawPath() const;
    std::string devNode() const;
    // The device in umockdev's format, for umockdev_testbed_add_from_string;
    // empty when the description file cannot be read.
    std::string description() const;
};

// The controller's report descriptor (usage page 0xFF00, usage 1, 64-byte
// input and output reports); empty when the file cannot be read.
std::vector<std::uint8_t> controllerDescriptor();

// The descriptor with its first Usage Page and Usage items replaced: the
// same collection as another interface or device would declare it.
std::vector<std::uint8_t> withCollectionUsage(const std::vector<std::uint8_t> &descriptor, std::uint16_t usagePage,
                                              std::uint8_t usage);

} // namespace padtest

// main() for a Qt test that needs the umockdev preload: without it the
// test reports itself skipped, never passed.
#define PAD_UMOCKDEV_TEST_MAIN(TestClass)                                                                      \
    int main(int argc, char **argv)                                                                            \
    {                                                                                                          \
        if (!padtest::umockdevActive()) {                                                                      \
            std::printf("umockdev unavailable: run under umockdev-wrapper (libumockdev-preload.so.0)\n");      \
            return padtest::kSkipReturnCode;                                                                   \
        }                                                                                                      \
        QCoreApplication app(argc, argv);                                                                      \
        TestClass tc;                                                                                          \
        return QTest::qExec(&tc, argc, argv);                                                                  \
    }
