/*
 * Finds a controller through hidapi and exchanges reports with it. open walks the enumerated
 * interfaces and keeps the first that both matches and opens; otherwise m_dev stays null, and send
 * and receive fail at once. receive gathers input in m_partial, with m_partialLen counting the
 * bytes so far. Both outlive a call, so a report cut by a timeout is completed by the next one,
 * while close resets the count so pieces of two connections do not mix.
 */
#include "HidrawTransport.h"

#include "Deadline.h"
#include "Diagnostics.h"
#include "identity.h"

#include <hidapi.h>

#include <cstring>
#include <mutex>

namespace padlink {

namespace {

// hidapi's enumeration and initialisation are not thread-safe.
std::mutex &hidMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

HidrawTransport::~HidrawTransport()
{
    close();
}

bool HidrawTransport::open(int /*timeoutMs*/)
{
    close();
    std::lock_guard<std::mutex> lock(hidMutex());
    if (hid_init() != 0) {
        diag(1, "hid_init failed");
        return false;
    }
    // Product id 0 matches any product; isControllerInterface narrows the list below.
    hid_device_info *list = hid_enumerate(padproto::kVendorId, 0);
    for (hid_device_info *d = list; d; d = d->next) {
        if (!d->path || !padproto::isControllerInterface(d->vendor_id, d->product_id, d->usage_page, d->usage))
            continue;
        m_dev = hid_open_path(d->path);
        if (m_dev) {
            // Copied because the list, which owns the path string, is freed below.
            m_path = d->path;
            break;
        }
        diag(1, "hid_open_path %s: %ls", d->path, hid_error(nullptr) ? hid_error(nullptr) : L"");
    }
    hid_free_enumeration(list);
    if (!m_dev) {
        diag(1, "no controller on hidraw");
        return false;
    }
    diag(1, "opened %s", m_path.c_str());
    m_partialLen = 0;
    return true;
}

void HidrawTransport::close()
{
    if (m_dev) {
        hid_close(m_dev);
        m_dev = nullptr;
    }
    m_path.clear();
    m_partialLen = 0;
}

bool HidrawTransport::send(const padproto::Report &report, int /*timeoutMs*/)
{
    if (!m_dev)
        return false;
    // Report id 0 first: the interface has no numbered reports.
    unsigned char buf[padproto::kReportSize + 1];
    buf[0] = 0;
    std::memcpy(buf + 1, report.data(), report.size());
    const int n = hid_write(m_dev, buf, sizeof buf);
    // hid_write counts the id byte too, so success is 65 for a 64-byte report.
    if (n != int(sizeof buf)) {
        diag(2, "hid_write: %d", n);
        return false;
    }
    return true;
}

Transport::Receive HidrawTransport::receive(padproto::Report &report, int timeoutMs)
{
    if (!m_dev)
        return Receive::Gone;
    const Deadline deadline(timeoutMs);
    for (;;) {
        // hidraw hands over whole reports; a byte-stream node may split one,
        // so pieces are joined until 64 bytes are there.
        const int n = hid_read_timeout(m_dev, m_partial.data() + m_partialLen,
                                       padproto::kReportSize - m_partialLen, deadline.remainingMs());
        if (n < 0) {
            diag(2, "hid_read_timeout: %ls", hid_error(m_dev) ? hid_error(m_dev) : L"");
            return Receive::Gone;
        }
        // A timeout gives n = 0 and changes nothing. After 40 bytes the next read starts at offset
        // 40 and asks for at most 24, so it cannot overrun the buffer.
        m_partialLen += std::size_t(n);
        if (m_partialLen == padproto::kReportSize) {
            report = m_partial;
            m_partialLen = 0;
            return Receive::Report;
        }
        if (deadline.expired())
            return Receive::Timeout;
    }
}

} // namespace padlink
