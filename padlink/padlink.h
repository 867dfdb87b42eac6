/*
 * padlink: controller I/O for the touch-screen controller.
 *
 * A plain C interface so that every program (and anything written only
 * against this header) can use it. Nothing here throws or aborts: every
 * failure comes back as the operation's failure result, and every call that
 * talks to the controller is bounded by a timeout.
 *
 * Transport: when the environment variable PADLINK_EMULATOR holds a socket
 * path, the library talks to the controller emulator listening there;
 * otherwise it opens the controller's hidraw interface (vendor 0xF0CA,
 * product 0x0C31..0x0C33, usage page 0xFF00, usage 0x0001).
 *
 * Calling order: open, stop reporting, do the work, resume reporting, close.
 * Calls on one handle may come from several threads; each runs whole before
 * the next starts.
 */
#ifndef PADLINK_H
#define PADLINK_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PADLINK_API __attribute__((visibility("default")))
#else
#define PADLINK_API
#endif

/* Size of the buffer IO_ReadData fills, and of a command / response. */
#define PADLINK_READ_CHUNK 640
#define PADLINK_CMD_SIZE 64

/* Chip index meaning "the master chip" (no slave selected). */
#define PADLINK_CHIP_MASTER 0xFFFFu

/* Results of the int operations: 0 is success, anything else one of these. */
#define PADLINK_E_NO_ANSWER (-1)   /* no answer in time, or the controller is gone */
#define PADLINK_E_ARGUMENT (-2)    /* a handle that is not open, or a bad argument */
#define PADLINK_E_MALFORMED (-3)   /* the answer does not fit the request */
/* The controller answered with status s (non-zero): the result is
 * PADLINK_E_STATUS_BASE - s. The statuses: 1 unknown command or malformed
 * request (-17), 2 address outside the chip's memory or no such chip (-18),
 * 3 busy (-19), 4 failed inside the controller (-20), 5 ROM write out of
 * order (-21), 6 refused (-22). */
#define PADLINK_E_STATUS_BASE (-16)

/* Opens the controller.
 *
 * reserved: must be 0.
 *
 * Returns a handle (>= 0), to be released with IO_CloseDevice; -1 when
 * `reserved` is not 0, no controller is found, or it does not answer the
 * identify request in time. */
PADLINK_API int IO_OpenDevice(int reserved);

/* Releases a handle returned by IO_OpenDevice.
 *
 * handle: an open handle.
 *
 * Returns 0; PADLINK_E_ARGUMENT for a handle that is not open (also when it
 * was closed already). */
PADLINK_API int IO_CloseDevice(int handle);

/* Stops or resumes delivery of touches to the operating system. A delay set
 * with IO_Set85Timeout is waited out first.
 *
 * handle:   an open handle.
 * on:       0 stops, 1 resumes.
 * reserved: must be 0.
 *
 * Returns true when the controller accepted it; false when `on` is not 0 or
 * 1, `reserved` is not 0, the handle is not open, or the controller did not
 * answer or refused. */
PADLINK_API bool IO_ReportToOS(int handle, uint8_t on, uint8_t reserved);

/* Reads one chunk of the selected chip's memory (IO_SetChipIndex).
 *
 * handle:  an open handle.
 * address: addresses whose top four bits are 5 count in 32-bit words, all
 *          others in bytes; firmware offset o is read at 0xA0000000 + o.
 * buffer:  room for PADLINK_READ_CHUNK bytes.
 * count:   receives the number of bytes delivered (up to
 *          PADLINK_READ_CHUNK; fewer at the end of the memory); 0 on any
 *          failure.
 *
 * Returns 0 on success; PADLINK_E_ARGUMENT for a null `buffer` or `count`
 * or a handle that is not open; PADLINK_E_NO_ANSWER; PADLINK_E_MALFORMED
 * when more than PADLINK_READ_CHUNK bytes came back; or
 * PADLINK_E_STATUS_BASE - s (an address outside the memory, or a chip the
 * controller does not have, answers status 2). */
PADLINK_API int IO_ReadData(int handle, uint32_t address, uint8_t *buffer, uint32_t *count);

/* Reads exactly `length` bytes of the selected chip's memory, as IO_ReadData
 * does a whole chunk. A caller reading a region tells the library what it
 * reads next, so the link can carry the next read's answer while this one's
 * is taken, and nothing past the region is ever asked for.
 *
 * handle:    an open handle.
 * address:   as for IO_ReadData.
 * buffer:    room for `length` bytes.
 * length:    1..PADLINK_READ_CHUNK.
 * following: the bytes the caller reads next, from the address after this
 *            read on, in reads of `length` bytes each (the last one
 *            shorter); 0 when this is its last read.
 * count:     receives the number of bytes delivered (up to `length`; fewer
 *            at the end of the memory); 0 on any failure.
 *
 * Returns what IO_ReadData returns; PADLINK_E_ARGUMENT also for a `length`
 * of 0 or above PADLINK_READ_CHUNK, and PADLINK_E_MALFORMED when more than
 * `length` bytes came back. */
PADLINK_API int IO_ReadDataLength(int handle, uint32_t address, uint8_t *buffer, uint32_t length,
                                  uint32_t following, uint32_t *count);

/* Sends a raw command (the calibration command).
 *
 * handle:  an open handle.
 * command: PADLINK_CMD_SIZE bytes.
 * length:  must be PADLINK_CMD_SIZE.
 *
 * Returns true when the controller accepted it; false for a null `command`,
 * another length, a handle that is not open, no answer or a refusal. */
PADLINK_API bool IO_CmdWrite(int handle, const uint8_t *command, int length);

/* Receives the response to the last command.
 *
 * handle:   an open handle.
 * reserved: must be 0.
 * response: room for PADLINK_CMD_SIZE bytes; filled with the response,
 *           zero-padded to PADLINK_CMD_SIZE.
 * length:   receives the response length (1..PADLINK_CMD_SIZE); 0 on any
 *           failure.
 *
 * Returns true when a response arrived; false for a null `response` or
 * `length`, `reserved` not 0, a handle that is not open, no answer, a
 * refusal, or an empty or oversized response. */
PADLINK_API bool IO_CmdRead(int handle, int reserved, uint8_t *response, uint8_t *length);

/* The ROM-write sizes of the controller opened last; 4096 and 52 while none
 * is open.
 *
 * unitSize:  receives the bytes written per info / data / finish sequence
 *            (may be NULL).
 * blockSize: receives the bytes per IO_RomWriteData (may be NULL).
 *
 * A controller may report 0 for either; callers must not write then. */
PADLINK_API void IO_GetRomWriteUnit(uint32_t *unitSize, uint8_t *blockSize);

/* Announces a ROM write into the selected chip (IO_SetChipIndex).
 *
 * handle:     an open handle.
 * address:    a plain firmware offset (not 0xA0000000-based).
 * blockCount: the number of IO_RomWriteData blocks that follow.
 * flag:       handed to the controller as is.
 *
 * Returns 0; PADLINK_E_ARGUMENT for a handle that is not open;
 * PADLINK_E_NO_ANSWER; or PADLINK_E_STATUS_BASE - s (refused: -22). */
PADLINK_API int IO_RomWriteInfo(int handle, uint32_t address, uint16_t blockCount, uint8_t flag);

/* Sends one block of the announced write.
 *
 * handle: an open handle.
 * block:  `length` bytes (may be NULL only when `length` is 0).
 * length: at most the block size of IO_GetRomWriteUnit.
 * index:  the block's number, from 0, in order.
 *
 * Returns 0; PADLINK_E_ARGUMENT for a null `block` with a length or a
 * handle that is not open; PADLINK_E_NO_ANSWER; or
 * PADLINK_E_STATUS_BASE - s (out of order: -21; the block failed: -20). */
PADLINK_API int IO_RomWriteData(int handle, const uint8_t *block, uint8_t length, uint16_t index);

/* Commits the announced write.
 *
 * handle: an open handle.
 *
 * Returns 0; PADLINK_E_ARGUMENT for a handle that is not open;
 * PADLINK_E_NO_ANSWER; or PADLINK_E_STATUS_BASE - s (out of order or
 * incomplete: -21; failed: -20). */
PADLINK_API int IO_RomWriteDataFinish_Kite(int handle);

/* Waits until the controller is ready after a write, asking every 10 ms for
 * up to PADLINK_READY_TIMEOUT_MS (default 5000).
 *
 * handle: an open handle.
 *
 * Returns 0 when ready; PADLINK_E_STATUS_BASE - 3 (-19) when still busy at
 * the end; PADLINK_E_ARGUMENT for a handle that is not open;
 * PADLINK_E_NO_ANSWER; or another PADLINK_E_STATUS_BASE - s. */
PADLINK_API int IO_WaitReady(int handle);

/* Resets the controller. Once it has answered it drops off the bus and comes
 * back shortly: later calls on this handle fail with PADLINK_E_NO_ANSWER;
 * close it and open the controller anew.
 *
 * handle: an open handle.
 *
 * Returns 0 when the controller accepted it; PADLINK_E_ARGUMENT for a
 * handle that is not open; PADLINK_E_NO_ANSWER; or
 * PADLINK_E_STATUS_BASE - s. */
PADLINK_API int IO_Reset(int handle);

/* Selects the chip that following memory reads and ROM writes address, for
 * every handle of the process.
 *
 * index: 5..8 the slave chips, PADLINK_CHIP_MASTER the master. Not checked
 *        here: a chip the controller does not have fails those calls with
 *        PADLINK_E_STATUS_BASE - 2.
 *
 * Returns 0. */
PADLINK_API int IO_SetChipIndex(uint16_t index);

/* Diagnostic verbosity of the library, printed to stderr.
 *
 * level: 0 silent; 1 failures and what was opened; 2 and 3 every exchange.
 *
 * Returns 0. */
PADLINK_API int IO_SetVerbose(uint16_t level);

/* A delay waited out once, before the next IO_ReportToOS.
 *
 * delay: milliseconds; 0 none.
 *
 * Returns 0. */
PADLINK_API int IO_Set85Timeout(uint16_t delay);

/* The library's version.
 *
 * version: receives four parts (major, minor, patch, build); nothing is
 *          written when NULL. */
PADLINK_API void IO_GetLibraryVersion(uint16_t version[4]);

/* Absolute path of the loaded library file, as the system found it.
 *
 * Returns a string that lives as long as the process: never NULL, empty
 * when it cannot be told. */
PADLINK_API const char *IO_GetLibraryPath(void);

/* What the controller said of itself when the handle was opened.
 *
 * handle:    an open handle.
 * vendorId:  receives the USB vendor id it reported.
 * productId: receives the USB product id it reported.
 * type:      receives the product type (1 master alone, 2 master + 1 slave,
 *            3 master + 4 slaves).
 * chips:     receives its number of chips.
 *
 * Returns 0; PADLINK_E_ARGUMENT for a null pointer or a handle that is not
 * open; PADLINK_E_MALFORMED when its identify answer did not reach the ids. */
PADLINK_API int IO_GetIdentity(int handle, uint16_t *vendorId, uint16_t *productId, uint8_t *type, uint8_t *chips);

/* Reports sent to and received from the controller on a handle since it
 * was opened (diagnostics and benchmarks).
 *
 * handle:   an open handle.
 * sent:     receives the reports sent.
 * received: receives the reports received.
 *
 * Returns 0; PADLINK_E_ARGUMENT for a null pointer or a handle that is not
 * open. */
PADLINK_API int IO_GetReportCounts(int handle, uint64_t *sent, uint64_t *received);

#ifdef __cplusplus
}
#endif

#endif /* PADLINK_H */
