/* padlink.h is a C header: this file keeps it compiling as C. */
#include "padlink.h"

int padlink_c_version_build(void)
{
    uint16_t v[4] = {0, 0, 0, 0};
    IO_GetLibraryVersion(v);
    return v[3];
}
