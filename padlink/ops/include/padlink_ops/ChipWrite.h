// Writing one chip's parameter block and telling afterwards what the chip
// holds; pausing touch delivery around the work. Shared by romwrite and
// padctl.
#pragma once

#include "fwimage/ImageLayout.h"

#include <cstddef>
#include <cstdint>

// The parameter block as the image layout places it, and where it is read.
constexpr std::size_t kParamBlockBytes = fwimage::kParamBlockSize;
constexpr std::uint32_t kParamBlockOffset = fwimage::kParamBlock;
constexpr std::uint32_t kParamBlockReadAddress = fwimage::kReadBase + fwimage::kParamBlock;

// What a chip holds after a write of its block.
enum class BlockOutcome {
    Verified,        // written, read back equal to the wanted block
    NewButFailed,    // the write reported a failure, yet the new block is there whole
    KeptOld,         // the old block is still there
    Neither,         // the block read back is neither the old nor the new one
    Unknown,         // the block could not be read back
    NotWritten       // nothing was sent
};

struct ChipWriteResult
{
    bool writeReported = false; // the block write said it succeeded
    BlockOutcome outcome = BlockOutcome::NotWritten;
};

// Selects `chip` (PADLINK_CHIP_MASTER or 5..8) and reads its block into
// `out` (kParamBlockBytes). True when all of it was read.
bool readParamBlock(int handle, std::uint16_t chip, std::uint8_t *out, unsigned retryLimit = 3);

// Reads the block of the chip selected already.
bool readSelectedParamBlock(int handle, std::uint8_t *out, unsigned retryLimit = 3);

// Selects `chip` once, writes `wanted` over its block (which held `old`),
// and reads it back to tell what it holds now.
ChipWriteResult writeParamBlock(int handle, std::uint16_t chip, const std::uint8_t *old,
                                const std::uint8_t *wanted);

// True when the outcome leaves the chip holding a whole block, old or new.
bool chipIsWhole(BlockOutcome outcome);

// Stops touch delivery for its lifetime; resumes and releases the handle on
// every way out.
class DeliveryPause
{
public:
    explicit DeliveryPause(int handle);
    ~DeliveryPause();
    DeliveryPause(const DeliveryPause &) = delete;
    DeliveryPause &operator=(const DeliveryPause &) = delete;

    bool stopped() const { return m_stopped; }
    // Resumes delivery; true when the controller took it.
    bool resume();
    // Resumes if not yet done and releases the handle, once.
    void close();
    int handle() const { return m_handle; }

private:
    int m_handle;
    bool m_stopped;
    bool m_resumed = false;
    bool m_resumeOk = false;
    bool m_closed = false;
};
