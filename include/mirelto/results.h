#pragma once

#include "mirelto/export.h"

namespace mirelto {

/// The result of opening a client, and what its error callback is told.
enum class ClientResult : int {
    OK = 0,
    INVALID_SYNC_AGENT = 1,
    INVALID_CLIENT_UUID = 2,
    CLIENT_NUMBER_AND_UUID_DO_NOT_MATCH = 3,
    OWNER_NOT_MATCHED = 4,
    CLIENT_CLOSED = 5,
    DATABASE_ERROR = 1000,
    NETWORK_ERROR = 2000,  ///< Refused credentials among its causes.
};

/// The result of a synchronization. After any of them nothing is lost, and it may be tried again.
enum class SyncResult : int {
    OK = 1,
    TIMEOUT = 2,
    SYNC_FAILED = 3,
    UNAUTHORIZED = 4,
    APPLY_fAILED = 5,  ///< The service answered, but a datatype could not take its part.
};

MIRELTO_API const char* toString(ClientResult result);
MIRELTO_API const char* toString(SyncResult result);
inline const char* getErrorCodeAsString(ClientResult result) { return toString(result); }
inline const char* getSyncResultAsString(SyncResult result) { return toString(result); }

}  // namespace mirelto
