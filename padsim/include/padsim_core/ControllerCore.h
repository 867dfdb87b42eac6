// The emulated controller: identity, chip memories, ROM writes, the
// calibration command, faults. Pure logic driven one report at a time, so
// any transport (socket server, a hidraw pty) can feed it.
#pragma once

#include "identity.h"
#include "padsim_core/CalibrationCodec.h"
#include "padsim_core/Faults.h"
#include "padsim_core/PanelModel.h"
#include "protocol.h"
#include "requests.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace padsim {

struct CoreConfig
{
    int type = 1;                      // a product type (padproto::kProducts)
    // Initial chip images (master first); missing or empty ones get the
    // built-in image. Each must be 64 KiB.
    std::vector<std::vector<std::uint8_t>> images;
    std::uint32_t unitSize = padproto::kDefaultWriteUnit;
    std::uint8_t blockSize = padproto::kDefaultWriteBlock;
    std::uint32_t busyUs = 20000;      // wait-ready answers busy this long after a commit
    int screenW = 1920, screenH = 1080;
    // Monotonic clock in microseconds; the steady clock when empty.
    std::function<std::uint64_t()> clockUs;
    // Persists a committed unit before memory changes (chip 0 master,
    // 1.. slaves, the whole new image); false makes the commit fail.
    std::function<bool(int chip, const std::vector<std::uint8_t> &image)> commit;
    // Persists an accepted calibration before it takes effect; false
    // leaves the old one and the command unacknowledged.
    std::function<bool(const Calibration &calibration)> storeCalibration;
};

struct CoreCounters
{
    std::uint64_t requests = 0;
    std::uint64_t reads = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t commits = 0;
    std::uint64_t commands = 0;
    std::uint64_t resets = 0;
    std::uint64_t errors = 0; // responses with a status other than kOk / kBusy
};

class ControllerCore
{
public:
    static constexpr std::size_t kMaxRead = padproto::kReadChunk;

    explicit ControllerCore(const CoreConfig &config);

    // Appends the response report(s) to one request report. The first
    // reports of a multi-report request get none; the last gets the answer.
    void handle(const padproto::Report &request, std::vector<padproto::Report> &responses);

    int type() const { return m_type; }
    int chipCount() const { return int(m_images.size()); }
    std::uint16_t productId() const;
    // Chip by protocol index (0xFFFF master, 5..8 slaves); -1 when absent.
    int chipFromIndex(std::uint16_t index) const;
    const std::vector<std::uint8_t> &image(int chip) const { return m_images.at(std::size_t(chip)); }

    Faults &faults() { return m_faults; }
    const Faults &faults() const { return m_faults; }
    PanelModel &panel() { return m_panel; }

    bool touchDelivery() const { return m_touchDelivery; }
    const std::optional<Calibration> &calibration() const { return m_calibration; }
    void setCalibration(const std::optional<Calibration> &c) { m_calibration = c; }
    const CoreCounters &counters() const { return m_counters; }

    void setBusyUs(std::uint32_t us) { m_busyUs = us; }
    std::uint32_t busyUs() const { return m_busyUs; }

    // Where a touch at true screen pixel (x, y) is reported.
    TouchReport reportTouch(double x, double y);

    // True once after a reset command was answered: the transport then
    // drops the device off the bus.
    bool takeResetRequest();
    // The device re-enumerated (reset, or unplug and plug): forget every
    // exchange in progress, as a power cycle does.
    void powerCycle();

private:
    struct RomWrite
    {
        int chip = 0;
        std::uint32_t offset = 0;
        std::uint16_t blocks = 0;
        std::uint16_t next = 0;   // index of the next expected block
        std::size_t length = 0;   // bytes received so far
        std::vector<std::uint8_t> data;
    };

    std::uint8_t dispatch(std::uint8_t cmd, std::uint8_t seq, const std::uint8_t *p, std::size_t n,
                          std::vector<padproto::Report> &out);
    std::uint8_t identify(std::uint8_t seq, std::vector<padproto::Report> &out);
    std::uint8_t read(std::uint8_t seq, const std::uint8_t *p, std::size_t n,
                      std::vector<padproto::Report> &out);
    std::uint8_t romWriteInfo(const std::uint8_t *p, std::size_t n);
    std::uint8_t romWriteData(const std::uint8_t *p, std::size_t n);
    std::uint8_t romWriteFinish();
    std::uint8_t waitReady();
    std::uint8_t cmdWrite(const std::uint8_t *p, std::size_t n);
    std::uint8_t cmdRead(std::uint8_t seq, std::vector<padproto::Report> &out);
    static void appendPayload(std::uint8_t cmd, std::uint8_t seq, const std::uint8_t *data,
                              std::size_t len, std::vector<padproto::Report> &out);
    std::uint64_t now() const;
    OrientationFlags orientation() const;

    int m_type;
    std::vector<std::vector<std::uint8_t>> m_images;
    std::uint32_t m_unitSize;
    std::uint8_t m_blockSize;
    std::uint32_t m_busyUs;
    std::function<std::uint64_t()> m_clock;
    std::function<bool(int, const std::vector<std::uint8_t> &)> m_commit;
    std::function<bool(const Calibration &)> m_storeCalibration;

    Faults m_faults;
    PanelModel m_panel;
    CoreCounters m_counters;
    bool m_touchDelivery = true;
    bool m_resetRequested = false;
    std::optional<RomWrite> m_write;
    std::uint64_t m_busyUntil = 0;
    std::optional<Calibration> m_calibration;
    std::optional<std::vector<std::uint8_t>> m_pendingResponse;
    // A multi-report request being collected.
    std::uint8_t m_partCommand = 0;
    std::vector<std::uint8_t> m_partPayload;
};

} // namespace padsim
