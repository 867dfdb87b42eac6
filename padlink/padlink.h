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

/* Failure results of the int operations (0 is success). */
#define PADLINK_E_NO_ANSWER (-1)   /* no answer in time, or the controller is gone */
#define PADLINK_E_ARGUMENT (-2)    /* a handle that is not open, or a bad argument */
#define PADLINK_E_MALFORMED (-3)   /* the answer does not fit the request */
/* The controller answered with status s (non-zero): the result is
 * PADLINK_E_STATUS_BASE - s. */
#define PADLINK_E_STATUS_BASE (-16)

/* Opens the controller. Returns a handle (>= 0), or -1 when none is found.
 * `reserved` must be 0. Release the handle with IO_CloseDevice. */
PADLINK_API int IO_OpenDevice(int reserved);

/* Releases a handle returned by IO_OpenDevice. Returns 0, or -1 for a
 * handle that is not open. */
PADLINK_API int IO_CloseDevice(int handle);

/* Stops (on = 0) or resumes (on = 1) delivery of touches to the operating
 * system. `reserved` must be 0. True on success. */
PADLINK_API bool IO_ReportToOS(int handle, uint8_t on, uint8_t reserved);

/* Reads controller memory at `address` into `buffer` (room for
 * PADLINK_READ_CHUNK bytes). Addresses whose top four bits are 5 count in
 * 32-bit words, all others in bytes; firmware offset o is read at
 * 0xA0000000 + o. Returns 0 on success and stores the number of bytes
 * delivered (up to 640) in *count; any other value is a failure. */
PADLINK_API int IO_ReadData(int handle, uint32_t address, uint8_t *buffer, uint32_t *count);

/* Sends a raw 64-byte command (`length` must be 64). True when sent. */
PADLINK_API bool IO_CmdWrite(int handle, const uint8_t *command, int length);

/* Receives the response to the last command into `response` (64 bytes);
 * `*length` is set to the response length. `reserved` must be 0.
 * True when a response arrived. */
PADLINK_API bool IO_CmdRead(int handle, int reserved, uint8_t *response, uint8_t *length);

/* The ROM-write unit size (bytes written per info/data/finish sequence) and
 * the block size (bytes per IO_RomWriteData) of the open controller. */
PADLINK_API void IO_GetRomWriteUnit(uint32_t *unitSize, uint8_t *blockSize);

/* Announces a ROM write of `blockCount` blocks at firmware offset
 * `address` (a plain offset, not 0xA0000000-based). 0 on success. */
PADLINK_API int IO_RomWriteInfo(int handle, uint32_t address, uint16_t blockCount, uint8_t flag);

/* Sends block `index` (0-based) of the announced write, `length` bytes. */
PADLINK_API int IO_RomWriteData(int handle, const uint8_t *block, uint8_t length, uint16_t index);

/* Commits the announced write. 0 on success. */
PADLINK_API int IO_RomWriteDataFinish_Kite(int handle);

/* Waits until the controller is ready after a write. 0 when ready. */
PADLINK_API int IO_WaitReady(int handle);

/* Resets the controller; it drops off the bus and comes back shortly. */
PADLINK_API int IO_Reset(int handle);

/* Selects the chip that following memory reads and ROM writes address:
 * 5..8 the slave chips, PADLINK_CHIP_MASTER the master. */
PADLINK_API int IO_SetChipIndex(uint16_t index);

/* Diagnostic verbosity of the library (0 silent), printed to stderr. */
PADLINK_API int IO_SetVerbose(uint16_t level);

/* Delay in milliseconds applied before the next IO_ReportToOS (0: none). */
PADLINK_API int IO_Set85Timeout(uint16_t delay);

/* The library's version, four parts (major, minor, patch, build). */
PADLINK_API void IO_GetLibraryVersion(uint16_t version[4]);

/* Absolute path of the loaded library file, as the system found it.
 * Never NULL; empty when it cannot be told. */
PADLINK_API const char *IO_GetLibraryPath(void);

/* Reports sent to and received from the controller on this handle since it
 * was opened (diagnostics and benchmarks). 0, or PADLINK_E_ARGUMENT. */
PADLINK_API int IO_GetReportCounts(int handle, uint64_t *sent, uint64_t *received);

#ifdef __cplusplus
}
#endif

#endif /* PADLINK_H */
