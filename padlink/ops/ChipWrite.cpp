/*
 * Reads and writes the parameter block of one chip and holds delivery to the system stopped around
 * such work. A write is judged by reading the block back and comparing it with the wanted and the
 * old contents, not by the write's own report alone. DeliveryPause owns the handle it is given,
 * and resumes delivery before closing it.
 */
#include "padlink_ops/ChipWrite.h"

#include "padlink.h"
#include "padlink_ops/BlockWrite.h"
#include "padlink_ops/ReadRom.h"

#include <array>
#include <cstring>

namespace {

using Block = std::array<std::uint8_t, kParamBlockBytes>;

bool same(const std::uint8_t *a, const std::uint8_t *b)
{
    return std::memcmp(a, b, kParamBlockBytes) == 0;
}

} // namespace

bool readParamBlock(int handle, std::uint16_t chip, std::uint8_t *out, unsigned retryLimit)
{
    // The selection is made without a handle and stays in the library, so readSelectedParamBlock
    // reads whichever chip was chosen last.
    IO_SetChipIndex(chip);
    return readSelectedParamBlock(handle, out, retryLimit);
}

bool readSelectedParamBlock(int handle, std::uint8_t *out, unsigned retryLimit)
{
    std::uint32_t got = 0;
    return readRomToBuffer(handle, kParamBlockReadAddress, kParamBlockBytes, &got, out, retryLimit)
        && got >= kParamBlockBytes;
}

ChipWriteResult writeParamBlock(int handle, std::uint16_t chip, const std::uint8_t *old, const std::uint8_t *wanted)
{
    ChipWriteResult r;
    IO_SetChipIndex(chip);
    // A reported failure does not end the function: the read-back below still tells whether the
    // block is new, old or a mixture. The wanted contents are compared first, so if old and wanted
    // are equal the outcome is never KeptOld.
    r.writeReported = Sub_BlockWriteMemBuffToTern(handle, kParamBlockOffset, wanted, kParamBlockBytes, true, true);
    Block now{};
    if (!readSelectedParamBlock(handle, now.data()))
        r.outcome = BlockOutcome::Unknown;
    else if (same(now.data(), wanted))
        r.outcome = r.writeReported ? BlockOutcome::Verified : BlockOutcome::NewButFailed;
    else if (same(now.data(), old))
        r.outcome = BlockOutcome::KeptOld;
    else
        r.outcome = BlockOutcome::Neither;
    return r;
}

// Whole means one complete block, old or new; Unknown and Neither give false.
bool chipIsWhole(BlockOutcome outcome)
{
    return outcome == BlockOutcome::Verified || outcome == BlockOutcome::NewButFailed
        || outcome == BlockOutcome::KeptOld || outcome == BlockOutcome::NotWritten;
}

DeliveryPause::DeliveryPause(int handle)
    : m_handle(handle)
    , m_stopped(IO_ReportToOS(handle, 0, 0))
{
}

DeliveryPause::~DeliveryPause()
{
    close();
}

bool DeliveryPause::resume()
{
    // Delivery is resumed once; later calls, including the one from close, return the first
    // result.
    if (m_resumed)
        return m_resumeOk;
    m_resumed = true;
    m_resumeOk = IO_ReportToOS(m_handle, 1, 0);
    return m_resumeOk;
}

void DeliveryPause::close()
{
    if (m_closed)
        return;
    resume();
    IO_CloseDevice(m_handle);
    m_closed = true;
}
