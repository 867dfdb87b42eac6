/*
 * Emulates a touch controller that keeps one flash image per chip and answers request reports.
 * handle() joins the payloads of a multi-report request and passes the whole message to
 * dispatch(), which picks the method for the command; the returned status becomes a bare answer
 * unless that method queued reports itself. Flash writes take three steps that share m_write:
 * announce a unit, send its blocks in order, finish; the image changes only at the finish. A
 * command write leaves its result in m_pendingResponse for a following command read. Counters and
 * flags in m_faults make chosen steps fail.
 */
#include "padsim_core/ControllerCore.h"

#include "padsim_core/DefaultImage.h"
#include "calibration.h"
#include "fwimage/ImageLayout.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace padsim {

using namespace padproto;

namespace {

// A message over several reports never needs more than this (the 64-byte
// command); anything longer is malformed.
constexpr std::size_t kMaxMessage = 2 * kPayloadMax;

} // namespace

ControllerCore::ControllerCore(const CoreConfig &config)
    : m_type(config.type),
      m_unitSize(config.unitSize),
      m_blockSize(config.blockSize),
      m_busyUs(config.busyUs),
      m_clock(config.clockUs),
      m_commit(config.commit),
      m_storeCalibration(config.storeCalibration),
      m_panel(config.screenW, config.screenH)
{
    const Product *product = productOfType(m_type);
    if (!product)
        throw std::invalid_argument("product type must be 1, 2 or 3");
    // romWriteInfo() divides by the block size and cmdWrite() is unaffected by it, so a zero has
    // to be stopped here.
    if (m_unitSize == 0 || m_blockSize == 0 || m_blockSize > kMaxWriteBlock)
        throw std::invalid_argument("unit and block size must be positive, block at most 57");
    // A missing or empty entry gets the default image for that chip. Entries beyond the product's
    // chip count are ignored, whatever their size.
    for (int c = 0; c < product->chips; ++c) {
        const bool given = std::size_t(c) < config.images.size() && !config.images[std::size_t(c)].empty();
        if (given && config.images[std::size_t(c)].size() != fwimage::kImageSize)
            throw std::invalid_argument("a chip image must be 65536 bytes");
        m_images.push_back(given ? config.images[std::size_t(c)] : defaultImage(c));
    }
}

std::uint16_t ControllerCore::productId() const
{
    // Needs no null check, because the constructor throws for a type without a product.
    return productOfType(m_type)->productId;
}

int ControllerCore::chipFromIndex(std::uint16_t index) const
{
    const int chip = chipOfIndex(index);
    // A chip this product lacks gives -1, which read() and romWriteInfo() turn into kBadAddress.
    return chip < chipCount() ? chip : -1;
}

std::uint64_t ControllerCore::now() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    // The steady clock does not jump when the wall time is set, so the comparison with m_busyUntil
    // holds.
    return std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void ControllerCore::handle(const Report &request, std::vector<Report> &responses)
{
    ++m_counters.requests;
    const std::uint8_t cmd = command(request);
    const std::uint8_t seq = sequence(request);
    const std::size_t before = responses.size();
    std::uint8_t st = kOk;

    if (!m_partPayload.empty() && cmd != m_partCommand) {
        // A new request abandons an unfinished multi-report one.
        m_partPayload.clear();
    }
    // request[3] is the payload length. It is checked before any copying, since a larger value
    // would read past the payload.
    if (request[3] > kPayloadMax) {
        m_partPayload.clear();
        st = kBadCommand;
    } else if (hasMore(request)) {
        if (m_partPayload.size() + request[3] > kMaxMessage) {
            m_partPayload.clear();
            st = kBadCommand;
        } else {
            m_partCommand = cmd;
            m_partPayload.insert(m_partPayload.end(), payload(request), payload(request) + request[3]);
            return; // answered after the last report
        }
    } else {
        std::vector<std::uint8_t> message;
        // The swap empties the buffer before the command runs, so the next request starts afresh
        // whatever the outcome. A single-report request simply finds it empty.
        message.swap(m_partPayload);
        if (message.size() + request[3] > kMaxMessage) {
            st = kBadCommand;
        } else {
            message.insert(message.end(), payload(request), payload(request) + request[3]);
            // The answer carries the sequence number of the last report, not of the first.
            st = dispatch(cmd, seq, message.data(), message.size(), responses);
        }
    }
    // kBusy is a normal answer to a host polling for readiness, so it is not counted as an error.
    if (st != kOk && st != kBusy)
        ++m_counters.errors;
    // Methods that return an error have queued nothing by then, so a failure status always goes
    // out here.
    if (responses.size() == before)
        responses.push_back(makeReport(cmd, seq, st));
}

std::uint8_t ControllerCore::dispatch(std::uint8_t cmd, std::uint8_t seq, const std::uint8_t *p,
                                      std::size_t n, std::vector<Report> &out)
{
    switch (cmd) {
    case kIdentify:
        return identify(seq, out);
    case kReportToOS:
        if (n < 1)
            return kBadCommand;
        m_touchDelivery = p[0] != 0;
        return kOk;
    case kRead:
        return read(seq, p, n, out);
    case kRomWriteInfo:
        return romWriteInfo(p, n);
    case kRomWriteData:
        return romWriteData(p, n);
    case kRomWriteFinish:
        return romWriteFinish();
    case kWaitReady:
        return waitReady();
    case kReset:
        ++m_counters.resets;
        // Only noted here; the owner collects it through takeResetRequest(), and this command
        // itself drops no state.
        m_resetRequested = true;
        return kOk;
    case kCmdWrite:
        return cmdWrite(p, n);
    case kCmdRead:
        return cmdRead(seq, out);
    default:
        return kBadCommand;
    }
}

void ControllerCore::appendPayload(std::uint8_t cmd, std::uint8_t seq, const std::uint8_t *data,
                                   std::size_t len, std::vector<Report> &out)
{
    // Without this case the loop below would queue nothing for an empty result, such as a read cut
    // to zero bytes.
    if (len == 0) {
        out.push_back(makeReport(cmd, seq, kOk));
        return;
    }
    // The last argument marks that more follows. Exactly kPayloadMax bytes make one unmarked
    // report; one byte more makes two, the first of them marked.
    for (std::size_t at = 0; at < len; at += kPayloadMax) {
        const std::size_t part = std::min(kPayloadMax, len - at);
        out.push_back(makeReport(cmd, seq, kOk, data + at, part, at + part < len));
    }
}

std::uint8_t ControllerCore::identify(std::uint8_t seq, std::vector<Report> &out)
{
    Identity id;
    id.type = std::uint8_t(m_type);
    id.chips = std::uint8_t(chipCount());
    id.vendorId = kVendorId;
    id.productId = productId();
    id.unitSize = m_faults.unitZero ? 0 : m_unitSize;
    id.blockSize = m_faults.blockZero ? 0 : m_blockSize;
    id.version[0] = 1;
    // Taken from chip 0's current image, so a committed write there changes the version reported
    // next.
    id.version[2] = getU16(m_images[0].data() + fwimage::kFirmwareVersion);
    std::uint8_t p[kIdentitySize];
    encodeIdentity(id, p);
    appendPayload(kIdentify, seq, p, sizeof p, out);
    return kOk;
}

std::uint8_t ControllerCore::read(std::uint8_t seq, const std::uint8_t *p, std::size_t n,
                                  std::vector<Report> &out)
{
    const std::optional<ReadRequest> request = decodeReadRequest(p, n);
    if (!request)
        return kBadCommand;
    const int chip = chipFromIndex(request->chip);
    const std::uint32_t address = request->address;
    const std::size_t length = request->length;
    if (length > kMaxRead)
        return kBadCommand;
    if (chip < 0)
        return kBadAddress;
    // Both address forms are reduced to a byte offset into the chip's image.
    std::uint64_t offset;
    if (isWordAddress(address))
        offset = wordAddressOffset(address);
    else if (address >= fwimage::kReadBase)
        offset = address - fwimage::kReadBase;
    else
        return kBadAddress;
    const auto &img = m_images[std::size_t(chip)];
    // This also keeps img.size() - offset below from wrapping around.
    if (offset >= img.size())
        return kBadAddress;
    ++m_counters.reads;
    if (m_faults.readFail) {
        --m_faults.readFail;
        return kIoError;
    }
    // A read that runs over the end is shortened, not refused: 16 bytes at offset 65530 deliver 6.
    std::size_t deliver = std::min<std::size_t>(length, img.size() - offset);
    // A zero read goes before a short read, and one request uses up only one of the two counts.
    if (m_faults.zeroRead) {
        --m_faults.zeroRead;
        deliver = 0;
    } else if (m_faults.shortRead) {
        // A length of 16 becomes 8 + 2 = 10, 4 becomes 2 and 3 becomes 2; a single byte is left as
        // it is.
        --m_faults.shortRead;
        // Fewer bytes, and never a whole number of words.
        if (deliver >= 4)
            deliver = (deliver / 2 & ~std::size_t(3)) + 2;
        else if (deliver > 1)
            deliver -= 1;
    }
    m_counters.bytesRead += deliver;
    appendPayload(kRead, seq, img.data() + offset, deliver, out);
    return kOk;
}

std::uint8_t ControllerCore::romWriteInfo(const std::uint8_t *p, std::size_t n)
{
    const std::optional<RomWriteInfo> info = decodeRomWriteInfo(p, n);
    if (!info)
        return kBadCommand;
    // Any announcement abandons the unit announced before it.
    m_write.reset();
    if (m_faults.infoRefuse) {
        --m_faults.infoRefuse;
        return kRefused;
    }
    const int chip = chipFromIndex(info->chip);
    const std::uint32_t offset = info->offset;
    const std::uint16_t blocks = info->blocks;
    // Rounded up, as the last block may be partial: a unit of 128 with blocks of 57 allows (128 +
    // 56) / 57 = 3 blocks.
    const std::uint32_t maxBlocks = (m_unitSize + m_blockSize - 1) / m_blockSize;
    if (blocks == 0 || blocks > maxBlocks)
        return kBadCommand;
    if (chip < 0)
        return kBadAddress;
    // At least the first byte of the last block must lie in the chip.
    if (std::uint64_t(offset) + std::uint64_t(blocks - 1) * m_blockSize >= fwimage::kImageSize)
        return kBadAddress;
    RomWrite w;
    w.chip = chip;
    w.offset = offset;
    w.blocks = blocks;
    // Room for full blocks only; romWriteData() records in w.length how much of it really arrived.
    w.data.assign(std::size_t(blocks) * m_blockSize, 0);
    m_write = std::move(w);
    return kOk;
}

std::uint8_t ControllerCore::romWriteData(const std::uint8_t *p, std::size_t n)
{
    const std::optional<RomWriteData> data = decodeRomWriteData(p, n);
    if (!data)
        return kBadCommand;
    const std::uint16_t index = data->index;
    const std::size_t len = data->length;
    if (len == 0 || len > m_blockSize)
        return kBadCommand;
    if (!m_write)
        return kSequence;
    RomWrite &w = *m_write;
    // Blocks are taken strictly in order. A repeated or skipped index is refused, but the unit
    // stays open and still expects w.next.
    if (index != w.next || index >= w.blocks)
        return kSequence;
    // Every block but the last is full, or the blocks would not line up.
    if (index + 1 < w.blocks && len != m_blockSize)
        return kBadCommand;
    // romWriteInfo() only made sure that the last block starts inside the chip, so its real end is
    // checked once the length is known.
    if (w.offset + std::uint64_t(index) * m_blockSize + len > fwimage::kImageSize)
        return kBadAddress;
    // A negative blockFail means no fault; a hit switches it off again, so it strikes once.
    if (m_faults.blockFail >= 0 && index == std::uint32_t(m_faults.blockFail)) {
        m_faults.blockFail = -1;
        m_write.reset(); // the unit is lost; nothing of it is written
        return kIoError;
    }
    std::memcpy(w.data.data() + std::size_t(index) * m_blockSize, data->bytes, len);
    // Ends at the last byte received, so the zero padding behind a short last block never reaches
    // the image: blocks of 57, 57 and 14 give 2 * 57 + 14 = 128.
    w.length = std::size_t(index) * m_blockSize + len;
    ++w.next;
    return kOk;
}

std::uint8_t ControllerCore::romWriteFinish()
{
    if (!m_write)
        return kSequence;
    // Taken out before any check, so a finish ends the unit whether it succeeds or not, and a
    // second finish gets kSequence.
    RomWrite w = std::move(*m_write);
    m_write.reset();
    if (w.next != w.blocks)
        return kSequence; // blocks missing: nothing is written
    // The change is made on a copy, and the commit callback receives the whole image. The live
    // image is replaced only after the callback succeeds, so a failed commit leaves it as it was.
    std::vector<std::uint8_t> updated = m_images[std::size_t(w.chip)];
    std::memcpy(updated.data() + w.offset, w.data.data(), w.length);
    if (m_commit && !m_commit(w.chip, updated))
        return kIoError;
    m_images[std::size_t(w.chip)].swap(updated);
    ++m_counters.commits;
    // Only waitReady() looks at this time; other commands are served meanwhile.
    m_busyUntil = now() + m_busyUs;
    return kOk;
}

std::uint8_t ControllerCore::waitReady()
{
    if (m_faults.neverReady || now() < m_busyUntil)
        return kBusy;
    return kOk;
}

std::uint8_t ControllerCore::cmdWrite(const std::uint8_t *p, std::size_t n)
{
    if (n != kCalibrationCommandSize)
        return kBadCommand;
    ++m_counters.commands;
    std::vector<std::uint8_t> response(kCalibrationCommandSize, 0);
    const auto cal = parseCalibrationCommand(p);
    // The order matters: the store callback runs only for a command that parsed and is not
    // rejected by a fault, and m_calibration changes only once storing has succeeded.
    const bool accepted = cal && !m_faults.caliReject && (!m_storeCalibration || m_storeCalibration(*cal));
    if (accepted)
        m_calibration = cal;
    padproto::encodeCalibrationAnswer(p, accepted, response.data());
    // Unknown commands and rejected ones are answered without the
    // acknowledgement byte.
    m_pendingResponse = std::move(response);
    // A rejected command still returns kOk; the host learns the verdict by reading the response. A
    // further write replaces a response not yet read.
    return kOk;
}

std::uint8_t ControllerCore::cmdRead(std::uint8_t seq, std::vector<Report> &out)
{
    if (!m_pendingResponse)
        return kSequence;
    appendPayload(kCmdRead, seq, m_pendingResponse->data(), m_pendingResponse->size(), out);
    // Each response can be read once; another read without a new write gets kSequence.
    m_pendingResponse.reset();
    return kOk;
}

OrientationFlags ControllerCore::orientation() const
{
    // Read from chip 0's image at every touch, so newly committed flags take effect at once.
    const auto &m = m_images[0];
    return OrientationFlags{m[fwimage::kSwapFlag] != 0, m[fwimage::kInvertXFlag] != 0,
                            m[fwimage::kInvertYFlag] != 0};
}

TouchReport ControllerCore::reportTouch(double x, double y)
{
    return m_panel.report(x, y, orientation(), m_calibration ? &*m_calibration : nullptr);
}

bool ControllerCore::takeResetRequest()
{
    // Reading clears the request, so each one is acted on once.
    const bool r = m_resetRequested;
    m_resetRequested = false;
    return r;
}

// Forgets work in progress: an open write unit, an unread response and a partial request. Images
// and the accepted calibration stay in place.
void ControllerCore::powerCycle()
{
    m_write.reset();
    m_pendingResponse.reset();
    m_partPayload.clear();
    m_touchDelivery = true;
    m_busyUntil = 0;
}

} // namespace padsim
