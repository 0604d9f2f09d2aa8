#pragma once

#include "mirelto/export.h"

/// The remote log client, which is the host's to supply. A host that defines all three functions
/// is sent the library's error records and notices; for any other, nothing is sent. A host that
/// loads the library with `dlopen` must export them (`-rdynamic`).
///
/// They run on whichever thread logs, possibly several at once and under the library's locks, so
/// they must not call the library.
extern "C" {

/// Fills `handle` and returns 0. After any other result the other two are not called.
MIRELTO_API int createInstance(void** handle, const char* projectName, const char* projectVersion,
                               const char* logType, const char* logSource, const char* host,
                               int port, int secure);

/// `level` is 0 for a critical record, 3 for an error and 5 for a notice.
MIRELTO_API void sendLog(void* handle, int level, const char* record);

MIRELTO_API void destroyInstance(void* handle);
}
