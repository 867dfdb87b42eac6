// A mocked hid + hidraw device with the controller's ids (umockdev), whose
// node's other end is answered by the emulator's controller core. Needs the
// umockdev preload library (run under umockdev-wrapper).
#pragma once

#include "UmockdevDevice.h"
#include "padsim_core/ControllerCore.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

class HidrawTestbed
{
public:
    // The controller's report descriptor (usage page 0xFF00, usage 1, 64-byte
    // input and output reports), or the same collection under another
    // usage page.
    static std::vector<std::uint8_t> controllerDescriptor(std::uint16_t usagePage = 0xFF00);

    enum class Answer {
        Whole,   // each report in one write
        Pieces,  // each report in two writes with a pause between (a slow byte stream)
        Never,   // requests are taken and never answered
    };

    HidrawTestbed(std::uint16_t productId, std::vector<std::uint8_t> descriptor, Answer answer = Answer::Whole);
    ~HidrawTestbed();
    HidrawTestbed(const HidrawTestbed &) = delete;
    HidrawTestbed &operator=(const HidrawTestbed &) = delete;

    // False when umockdev is not active (not preloaded) or the set-up failed.
    bool isActive() const { return m_active; }

    // Runs f on the controller core while no report is being handled.
    template <typename F>
    auto withCore(F &&f)
    {
        std::lock_guard<std::mutex> lock(m_coreMutex);
        return f(m_core);
    }

    // The device goes away: remove event, node gone, the line hung up.
    void unplug();
    int handledReports() const { return m_handled; }

    // For the ioctl handler.
    const std::vector<std::uint8_t> &descriptor() const { return m_descriptor; }
    std::uint16_t productId() const { return m_productId; }

private:
    void serve();
    padtest::HidDevice device() const;

    bool writeAll(const std::uint8_t *data, std::size_t size);

    std::uint16_t m_productId;
    Answer m_answer;
    std::vector<std::uint8_t> m_descriptor;
    padsim::ControllerCore m_core;
    std::mutex m_coreMutex;
    UMockdevTestbed *m_testbed = nullptr;
    UMockdevIoctlBase *m_ioctl = nullptr;
    int m_master = -1;
    bool m_active = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handled{0};
    std::thread m_thread;
};
