// What a coefficient write returns: 0 or a negative code.
#pragma once

namespace calib {

enum WriteResult : int {
    kWritten = 0,
    // No controller, or switching touch delivery off or on failed.
    kNoController = -1,
    // A coefficient beyond the fixed-point limit: nothing was sent.
    kOutOfRange = -2,
    // The command was not sent or not acknowledged.
    kCommandFailed = -4,
};

} // namespace calib
