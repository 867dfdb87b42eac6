/*
 * Runs a mocked hidraw device inside the test process and lets a controller core answer it. The
 * constructor adds the device to a umockdev testbed, attaches the ioctl handler, takes the far end
 * of the node and starts a thread last. That thread collects 65-byte writes into requests, passes
 * them to the core under m_coreMutex and writes the answers back, while descriptor and id queries
 * go through onIoctl. unplug and the destructor set m_stop and join the thread before they give up
 * what it uses.
 */
#include "HidrawTestbed.h"

#include <umockdev.h>

#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {


padsim::CoreConfig coreConfig()
{
    padsim::CoreConfig c;
    c.type = 1;
    c.busyUs = 2000;
    return c;
}

// userData is the testbed object given to g_signal_connect. Each path completes the request
// exactly once and returns TRUE, which marks it as handled. Only the descriptor and product id are
// read, and neither changes after construction, so no lock is taken.
gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer userData)
{
    const auto *bed = static_cast<const HidrawTestbed *>(userData);
    const gulong req = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    GError *err = nullptr;
    const std::vector<std::uint8_t> &desc = bed->descriptor();

    if (req == HIDIOCGRDESCSIZE) {
        // Resolving gives a local copy of the client's memory, which is written back when the
        // request completes; it must be filled before that. An address that cannot be resolved is
        // reported as EFAULT.
        UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &err);
        if (!d) {
            g_clear_error(&err);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        *reinterpret_cast<int *>(d->data) = int(desc.size());
        g_object_unref(d);
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (req == HIDIOCGRDESC) {
        UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &err);
        if (!d) {
            g_clear_error(&err);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        auto *rd = reinterpret_cast<hidraw_report_descriptor *>(d->data);
        // The client sets size before the call. The smaller size wins: a client asking for 20
        // bytes of a 34-byte descriptor gets 20.
        const std::size_t n = std::min<std::size_t>(rd->size, desc.size());
        std::memcpy(rd->value, desc.data(), n);
        g_object_unref(d);
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (req == HIDIOCGRAWINFO) {
        UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), &err);
        if (!d) {
            g_clear_error(&err);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        auto *info = reinterpret_cast<hidraw_devinfo *>(d->data);
        // Bus type 3 is USB and matches the 0003 in hidPath. Vendor and product must agree with
        // device(), or sysfs and the ioctl would describe different devices.
        info->bustype = 3;
        // The field is signed, so 0xF0CA is stored as -3894; the bits are the same and readers
        // cast back to unsigned.
        info->vendor = __s16(0xF0CA);
        info->product = __s16(bed->productId());
        g_object_unref(d);
        umockdev_ioctl_client_complete(client, 0, 0);
    } else {
        // ENOTTY is Linux's usual answer for an ioctl a device does not know.
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
    return TRUE;
}

} // namespace

std::vector<std::uint8_t> HidrawTestbed::controllerDescriptor(std::uint16_t usagePage)
{
    return padtest::withCollectionUsage(padtest::controllerDescriptor(), usagePage, 0x01);
}

// Every early return leaves m_active false, and the destructor still releases what had been
// created by then. Callers check isActive() before using the device.
HidrawTestbed::HidrawTestbed(std::uint16_t productId, std::vector<std::uint8_t> descriptor, Answer answer)
    : m_productId(productId)
    , m_answer(answer)
    , m_descriptor(std::move(descriptor))
    , m_core(coreConfig())
{
    m_testbed = umockdev_testbed_new();
    // Asked only after the testbed exists: the answer is cached.
    if (!umockdev_in_mock_environment())
        return;
    if (m_descriptor.empty()) {
        std::fprintf(stderr, "umockdev: no report descriptor (is controller-descriptor.umockdev readable?)\n");
        return;
    }

    const std::string text = device().description();
    GError *err = nullptr;
    if (text.empty() || !umockdev_testbed_add_from_string(m_testbed, text.c_str(), &err)) {
        // err stays null when the description text was empty, hence the fallback message.
        std::fprintf(stderr, "umockdev: %s\n", err ? err->message : "add failed");
        g_clear_error(&err);
        return;
    }
    m_ioctl = umockdev_ioctl_base_new();
    // The handler keeps a plain pointer to this object, so the object must not move; copying is
    // deleted in the class.
    g_signal_connect(m_ioctl, "handle-ioctl", G_CALLBACK(onIoctl), this);
    if (!umockdev_testbed_attach_ioctl(m_testbed, device().devNode().c_str(), m_ioctl, &err)) {
        std::fprintf(stderr, "umockdev ioctl: %s\n", err ? err->message : "attach failed");
        g_clear_error(&err);
        return;
    }
    m_master = umockdev_testbed_get_dev_fd(m_testbed, device().devNode().c_str());
    if (m_master < 0)
        return;
    // Started only after m_master is set, because serve() reads it without a lock.
    m_thread = std::thread([this] { serve(); });
    m_active = true;
}

// Built anew on each call from fixed values and members that do not change, so the constructor and
// unplug() get the same paths. Port and node keep their defaults, which makes the node
// /dev/hidraw0.
padtest::HidDevice HidrawTestbed::device() const
{
    padtest::HidDevice d;
    d.vendorId = 0xF0CA;
    d.productId = m_productId;
    d.name = "Mock Touch Controller";
    d.serial = "SN0001";
    d.descriptor = m_descriptor;
    return d;
}

HidrawTestbed::~HidrawTestbed()
{
    // The thread uses the core and the node's descriptor, so it has to end before they go. It is
    // not joinable if set-up failed or unplug() has already joined it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_ioctl)
        g_object_unref(m_ioctl);
    if (m_testbed)
        g_object_unref(m_testbed);
}

void HidrawTestbed::unplug()
{
    const std::string hidraw = device().hidrawPath();
    // The remove event first: removing the device sends none by itself.
    umockdev_testbed_uevent(m_testbed, hidraw.c_str(), "remove");
    umockdev_testbed_remove_device(m_testbed, hidraw.c_str());
    // The thread must be gone before the close: it reads m_master unlocked and could otherwise
    // poll a descriptor number that has been reused.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // The line hangs up: the library's end now reads EIO.
    if (m_master >= 0) {
        ::close(m_master);
        // Keeps a second unplug() from closing the number again.
        m_master = -1;
    }
}

void HidrawTestbed::serve()
{
    // hidapi writes the report id (0) and 64 bytes; the node is a byte
    // stream, so a request is whatever 65 bytes arrive next.
    std::uint8_t in[1 + padproto::kReportSize];
    std::size_t got = 0;
    std::vector<padproto::Report> out;
    while (!m_stop) {
        // The 20 ms timeout bounds how long an idle thread takes to notice m_stop.
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        // With a hang-up pending poll returns at once, so the short sleep keeps this loop from
        // spinning. A half-received request is dropped.
        if (!(p.revents & POLLIN)) {
            // Nobody has the node open right now.
            got = 0;
            ::usleep(1000);
            continue;
        }
        // Asks only for the bytes still missing, so the next request is never touched: after 40
        // bytes it reads at most 25.
        const ssize_t n = ::read(m_master, in + got, sizeof in - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // EIO: the client closed the node; a new client starts afresh.
            got = 0;
            ::usleep(1000);
            continue;
        }
        got += std::size_t(n);
        if (got < sizeof in)
            continue;
        got = 0;
        padproto::Report request;
        std::memcpy(request.data(), in + 1, request.size());
        out.clear();
        {
            // withCore takes the same lock. It is released before the answers are written, so a
            // slow answer does not hold up a test that inspects the core.
            std::lock_guard<std::mutex> lock(m_coreMutex);
            m_core.handle(request, out);
            m_core.takeResetRequest();
        }
        // Counts requests the core has finished, also those left unanswered in Never mode. The
        // count can rise before the client has its answer.
        ++m_handled;
        if (m_answer == Answer::Never)
            continue;
        for (const padproto::Report &r : out) {
            if (m_answer == Answer::Pieces) {
                // A 64-byte report goes out as 23 and 41 bytes. Answers carry no leading report
                // id, unlike the requests.
                writeAll(r.data(), 23);
                ::usleep(2000);
                writeAll(r.data() + 23, r.size() - 23);
            } else {
                writeAll(r.data(), r.size());
            }
        }
    }
}

// Continues after short writes and retries on EINTR and EAGAIN. False means another error, or
// m_stop was set before everything was sent; testing m_stop keeps endless retries from blocking
// the join.
bool HidrawTestbed::writeAll(const std::uint8_t *data, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size && !m_stop) {
        const ssize_t w = ::write(m_master, data + sent, size - sent);
        if (w > 0)
            sent += std::size_t(w);
        else if (w < 0 && errno != EINTR && errno != EAGAIN)
            return false;
    }
    return sent == size;
}
