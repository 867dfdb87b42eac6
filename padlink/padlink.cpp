// The C interface: argument checks, handle lookup, and a catch-all at every
// entry so nothing escapes into C callers.
#include "padlink.h"

#include "Diagnostics.h"
#include "EmulatorTransport.h"
#include "Environment.h"
#include "HandleTable.h"
#include "HidrawTransport.h"
#include "identity.h"
#include "Session.h"
#include "protocol.h"
#include "requests.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#ifndef PAD_VERSION_MAJOR
#error "PAD_VERSION_* must be defined by the build"
#endif

using namespace padlink;
using namespace padproto;

static_assert(PADLINK_CHIP_MASTER == kMasterChipIndex, "the C header and the identity agree");
static_assert(PADLINK_READ_CHUNK == kReadChunk, "the C header and the protocol agree");

namespace {

// Pause between two polls of a busy controller in waitReady.
constexpr int kReadyPollMs = 10;

// Built on first use, which C++ makes thread-safe, so a call made during another library's static
// initialisation still finds a working table.
HandleTable &handles()
{
    static HandleTable table;
    return table;
}

// Shared by all handles: each read and each write announcement picks up the value current at that
// moment.
std::atomic<std::uint16_t> g_chip{PADLINK_CHIP_MASTER};
// Used once: the next IO_ReportToOS with valid arguments takes the delay and puts back 0.
std::atomic<std::uint16_t> g_reportDelayMs{0};

// Unit and block size of the controller opened last; the defaults once none is open.
std::mutex g_unitMutex;
// These two and the open count change together, so all three are touched only under g_unitMutex.
std::uint32_t g_unit = kDefaultWriteUnit;
std::uint8_t g_block = kDefaultWriteBlock;
int g_openCount = 0;

// Returns what body returns, or failure if it throws. R is deduced from the failure value, so
// callers convert their constants with int(...) to fix the result type.
template <typename R, typename F>
R guarded(R failure, F &&body)
{
    try {
        return body();
    } catch (const std::exception &e) {
        diag(1, "internal error: %s", e.what());
    } catch (...) {
        diag(1, "internal error");
    }
    return failure;
}

// Maps a reply to the C result: 0 for success, PADLINK_E_NO_ANSWER for silence, and one distinct
// code for each status.
int resultOf(const Reply &reply)
{
    switch (reply.outcome) {
    case Outcome::Ok:
        return 0;
    case Outcome::Status:
        // The controller's status is subtracted from the base, so a caller can get it back: status
        // 5 arrives as the base minus 5.
        return PADLINK_E_STATUS_BASE - int(reply.status);
    case Outcome::NoAnswer:
        break;
    }
    return PADLINK_E_NO_ANSWER;
}

// Runs body on the session of an open handle, one caller at a time;
// PADLINK_E_ARGUMENT for a handle that is not open.
template <typename F>
int withSession(int handle, F &&body)
{
    // The shared pointer keeps the session alive until body has returned, even if another thread
    // closes the handle in the meantime.
    const std::shared_ptr<Session> session = handles().find(handle);
    if (!session) {
        diag(1, "handle %d is not open", handle);
        return PADLINK_E_ARGUMENT;
    }
    // Held for the whole of body, so exchanges of several steps are not mixed with another
    // caller's. The mutex is not recursive: body must not call withSession for the same handle.
    std::lock_guard<std::mutex> lock(session->mutex());
    return body(*session);
}

std::unique_ptr<Transport> makeTransport()
{
    // A configured emulator socket takes precedence; with an empty setting the real device is
    // used.
    const std::string socket = emulatorSocket();
    if (!socket.empty())
        return std::make_unique<EmulatorTransport>(socket);
    return std::make_unique<HidrawTransport>();
}

// The handle is handed out and the open count raised only after the controller has identified
// itself. On an earlier failure the local objects close down by themselves and the shared unit
// sizes stay as they were.
int openDevice()
{
    const int timeoutMs = exchangeTimeoutMs();
    std::unique_ptr<Transport> transport = makeTransport();
    if (!transport->open(timeoutMs))
        return -1;
    diag(1, "connected over %s", transport->name());
    // Not make_shared: it would export a template tag symbol from the library.
    std::shared_ptr<Session> session(new Session(std::move(transport), timeoutMs));

    const Reply id = session->transact(kIdentify);
    if (id.outcome != Outcome::Ok) {
        diag(1, "the controller did not identify itself");
        return -1;
    }
    std::uint32_t unit = kDefaultWriteUnit;
    std::uint8_t block = kDefaultWriteBlock;
    // An answer that cannot be decoded does not stop the open: the session then has no identity,
    // and the default sizes apply.
    const std::optional<Identity> identity = decodeIdentity(id.payload.data(), id.payload.size());
    if (identity)
        session->setIdentity(*identity);
    // An identity may decode without write sizes; it is still kept for IO_GetIdentity, but the
    // defaults are used for writing.
    if (identity && identity->hasWriteUnit) {
        unit = identity->unitSize;
        block = identity->blockSize;
        diag(1, "type %u, %u chip(s), %04X:%04X, unit %u, block %u", identity->type, identity->chips,
             identity->vendorId, identity->productId, unit, block);
    } else {
        diag(1, "short identity (%zu bytes): default unit and block sizes", id.payload.size());
    }
    const int handle = handles().add(std::move(session));
    std::lock_guard<std::mutex> lock(g_unitMutex);
    g_unit = unit;
    g_block = block;
    ++g_openCount;
    return handle;
}

int closeDevice(int handle)
{
    // A handle that is not in the table leaves the count alone, so closing twice cannot make it
    // too low while others are open.
    if (!handles().remove(handle))
        return PADLINK_E_ARGUMENT;
    std::lock_guard<std::mutex> lock(g_unitMutex);
    // The defaults return only with the last close. While another controller is open, the values
    // of the one opened last stay, whichever handle was closed.
    if (--g_openCount <= 0) {
        g_openCount = 0;
        g_unit = kDefaultWriteUnit;
        g_block = kDefaultWriteBlock;
    }
    return 0;
}

// One read of `length` bytes; `following` as Session::read takes it.
int readData(int handle, std::uint32_t address, std::uint8_t *buffer, std::uint16_t length,
             std::optional<std::uint32_t> following, std::uint32_t *count)
{
    // Read once before waiting for the session, so a change of chip index during the wait does not
    // affect this read.
    const std::uint16_t chip = g_chip.load();
    return withSession(handle, [&](Session &s) {
        const Reply reply = s.read(chip, address, length, following);
        if (reply.outcome != Outcome::Ok)
            return resultOf(reply);
        // The caller's buffer is only promised to hold length bytes, so a longer answer is refused
        // before anything is copied.
        if (reply.payload.size() > length) {
            diag(1, "read at %08X: %zu bytes for a %u-byte request", address, reply.payload.size(), length);
            return PADLINK_E_MALFORMED;
        }
        if (!reply.payload.empty()) // an empty vector's data() may be null
            std::memcpy(buffer, reply.payload.data(), reply.payload.size());
        *count = std::uint32_t(reply.payload.size());
        return 0;
    });
}

int waitReady(int handle)
{
    return withSession(handle, [&](Session &s) {
        // A steady clock, so setting the system time neither shortens nor lengthens the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(readyTimeoutMs());
        for (;;) {
            const Reply reply = s.transact(kWaitReady);
            if (reply.outcome == Outcome::Ok)
                return 0;
            // Only a busy status is worth asking again; any other status, or no answer, ends the
            // wait at once.
            if (reply.outcome != Outcome::Status || reply.status != kBusy)
                return resultOf(reply);
            // Checked after an answer, so the controller is asked at least once even with a
            // timeout of 0.
            if (std::chrono::steady_clock::now() >= end) {
                diag(1, "controller still busy after %d ms", readyTimeoutMs());
                return resultOf(reply);
            }
            // The session stays locked during the pause, so other calls on this handle wait until
            // waitReady is finished.
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadyPollMs));
        }
    });
}

// One command whose answer matters only as success or failure; any payload in the reply is
// dropped.
int simple(int handle, std::uint8_t command, const std::uint8_t *payload = nullptr, std::size_t length = 0)
{
    return withSession(handle, [&](Session &s) { return resultOf(s.transact(command, payload, length)); });
}

} // namespace

extern "C" {

int IO_OpenDevice(int reserved)
{
    // The same -1 as for a controller that could not be opened, so a caller has a single failure
    // value to test.
    if (reserved != 0)
        return -1;
    return guarded(-1, [] { return openDevice(); });
}

int IO_CloseDevice(int handle)
{
    return guarded(int(PADLINK_E_ARGUMENT), [&] { return closeDevice(handle); });
}

bool IO_ReportToOS(int handle, uint8_t on, uint8_t reserved)
{
    if (on > 1 || reserved != 0)
        return false;
    return guarded(false, [&] {
        // Takes and clears the delay in one step, so two threads cannot both use it. Refused
        // arguments return before this and leave it pending, but a handle that is not open still
        // uses it up.
        const std::uint16_t delay = g_reportDelayMs.exchange(0);
        // Slept before the session is locked, so other calls on the handle are not held up.
        if (delay)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return simple(handle, kReportToOS, &on, 1) == 0;
    });
}

int IO_ReadData(int handle, uint32_t address, uint8_t *buffer, uint32_t *count)
{
    // Cleared before the arguments are checked, so after any failure the count reads 0 and not an
    // old value.
    if (count)
        *count = 0;
    if (!buffer || !count)
        return PADLINK_E_ARGUMENT;
    return guarded(int(PADLINK_E_NO_ANSWER), [&] {
        // Always asks for a full chunk and gives no following length, so the buffer must have room
        // for PADLINK_READ_CHUNK bytes.
        return readData(handle, address, buffer, PADLINK_READ_CHUNK, std::nullopt, count);
    });
}

int IO_ReadDataLength(int handle, uint32_t address, uint8_t *buffer, uint32_t length, uint32_t following,
                      uint32_t *count)
{
    if (count)
        *count = 0;
    // The upper limit also keeps the conversion to 16 bits below from cutting the length short.
    if (!buffer || !count || length == 0 || length > PADLINK_READ_CHUNK)
        return PADLINK_E_ARGUMENT;
    return guarded(int(PADLINK_E_NO_ANSWER), [&] {
        return readData(handle, address, buffer, std::uint16_t(length), following, count);
    });
}

bool IO_CmdWrite(int handle, const uint8_t *command, int length)
{
    // Commands have one fixed size; a shorter one is refused and not padded.
    if (!command || length != PADLINK_CMD_SIZE)
        return false;
    return guarded(false, [&] { return simple(handle, kCmdWrite, command, PADLINK_CMD_SIZE) == 0; });
}

bool IO_CmdRead(int handle, int reserved, uint8_t *response, uint8_t *length)
{
    if (length)
        *length = 0;
    if (!response || !length || reserved != 0)
        return false;
    // The inner call yields a result code and the comparison with 0 turns it into the bool, so the
    // reason for a failure is not passed on.
    return guarded(false, [&] {
        return withSession(handle, [&](Session &s) {
            const Reply reply = s.transact(kCmdRead);
            if (reply.outcome != Outcome::Ok)
                return resultOf(reply);
            // An empty answer is a failure here, and a longer one would overrun the caller's
            // buffer.
            if (reply.payload.empty() || reply.payload.size() > PADLINK_CMD_SIZE)
                return int(PADLINK_E_MALFORMED);
            // Clears all PADLINK_CMD_SIZE bytes first, so after a short answer the rest is zero
            // and not left over from an earlier call. The buffer must have that size whatever
            // length comes back.
            std::memset(response, 0, PADLINK_CMD_SIZE);
            std::memcpy(response, reply.payload.data(), reply.payload.size());
            *length = std::uint8_t(reply.payload.size());
            return 0;
        }) == 0;
    });
}

// Takes no handle: the values are those of the controller opened last. Either pointer may be null
// when only the other value is wanted.
void IO_GetRomWriteUnit(uint32_t *unitSize, uint8_t *blockSize)
{
    guarded(0, [&] {
        // One lock for both values, so a unit from one controller is not paired with the block of
        // another.
        std::lock_guard<std::mutex> lock(g_unitMutex);
        if (unitSize)
            *unitSize = g_unit;
        if (blockSize)
            *blockSize = g_block;
        return 0;
    });
}

int IO_RomWriteInfo(int handle, uint32_t address, uint16_t blockCount, uint8_t flag)
{
    return guarded(int(PADLINK_E_NO_ANSWER), [&] {
        std::uint8_t req[kRomWriteInfoSize];
        // The chip index set by IO_SetChipIndex goes into the announcement here; the data blocks
        // that follow carry only their index.
        encodeRomWriteInfo(RomWriteInfo{g_chip.load(), address, blockCount, flag}, req);
        return simple(handle, kRomWriteInfo, req, sizeof req);
    });
}

int IO_RomWriteData(int handle, const uint8_t *block, uint8_t length, uint16_t index)
{
    // A null block is accepted with length 0, since there is nothing to copy.
    if (!block && length)
        return PADLINK_E_ARGUMENT;
    return guarded(int(PADLINK_E_NO_ANSWER), [&] {
        // 255 is the largest value the 8-bit length can have, so every block fits behind its
        // header.
        std::uint8_t req[kRomWriteDataHeaderSize + 255];
        // The encoder fills req and returns the length to send. It is called as an argument, so it
        // has finished before simple runs.
        return simple(handle, kRomWriteData, req, encodeRomWriteData(index, block, length, req));
    });
}

int IO_RomWriteDataFinish_Kite(int handle)
{
    return guarded(int(PADLINK_E_NO_ANSWER), [&] { return simple(handle, kRomWriteFinish); });
}

int IO_WaitReady(int handle)
{
    return guarded(int(PADLINK_E_NO_ANSWER), [&] { return waitReady(handle); });
}

int IO_Reset(int handle)
{
    return guarded(int(PADLINK_E_NO_ANSWER), [&] { return simple(handle, kReset); });
}

int IO_SetChipIndex(uint16_t index)
{
    // Stored without a check and without contacting the controller; it takes effect with the next
    // read or write announcement.
    g_chip.store(index);
    diag(2, "chip index %u", index);
    return 0;
}

int IO_SetVerbose(uint16_t level)
{
    setVerbosity(level);
    return 0;
}

int IO_Set85Timeout(uint16_t delay)
{
    // Replaces a delay still pending, and 0 cancels it. The value is in milliseconds.
    g_reportDelayMs.store(delay);
    return 0;
}

void IO_GetLibraryVersion(uint16_t version[4])
{
    if (!version)
        return;
    version[0] = PAD_VERSION_MAJOR;
    version[1] = PAD_VERSION_MINOR;
    version[2] = PAD_VERSION_PATCH;
    version[3] = PAD_VERSION_TWEAK;
}

// The returned pointer stays valid while the library is loaded, because the string is static and
// does not change once the path has been worked out. It is an empty string if the path cannot be
// found.
const char *IO_GetLibraryPath(void)
{
    static std::once_flag once;
    static std::string path;
    guarded(0, [&] {
        // Concurrent first calls wait for one result. If the work throws, call_once does not count
        // it as done, and a later call tries again.
        std::call_once(once, [] {
            // Looks up the module that contains this very function, which is the library itself.
            Dl_info info{};
            if (dladdr(reinterpret_cast<void *>(&IO_GetLibraryPath), &info) && info.dli_fname)
                path = info.dli_fname;
            // Found through a relative search path: anchor it, links left as found.
            if (!path.empty() && path[0] != '/') {
                char cwd[4096];
                // The directory at the first call is used, and later changes of directory have no
                // effect. If it cannot be read, the path stays relative.
                if (getcwd(cwd, sizeof cwd))
                    path = std::string(cwd) + "/" + path;
            }
        });
        return 0;
    });
    return path.c_str();
}

int IO_GetIdentity(int handle, uint16_t *vendorId, uint16_t *productId, uint8_t *type, uint8_t *chips)
{
    if (!vendorId || !productId || !type || !chips)
        return PADLINK_E_ARGUMENT;
    return guarded(int(PADLINK_E_ARGUMENT), [&] {
        return withSession(handle, [&](Session &s) {
            // The handle is open, but its identity answer could not be decoded, so the outputs are
            // left untouched.
            if (!s.identity())
                return int(PADLINK_E_MALFORMED);
            *vendorId = s.identity()->vendorId;
            *productId = s.identity()->productId;
            *type = s.identity()->type;
            *chips = s.identity()->chips;
            return 0;
        });
    });
}

int IO_GetReportCounts(int handle, uint64_t *sent, uint64_t *received)
{
    if (!sent || !received)
        return PADLINK_E_ARGUMENT;
    return guarded(int(PADLINK_E_ARGUMENT), [&] {
        // Both counters are read under the session lock, so the pair is not taken in the middle of
        // another caller's exchange.
        return withSession(handle, [&](Session &s) {
            *sent = s.reportsSent();
            *received = s.reportsReceived();
            return 0;
        });
    });
}

} // extern "C"
