/*
 * Maps client and sync results to fixed names. The strings are literals that live as long as the
 * program, so callers neither free nor copy them.
 */
#include "mirelto/results.h"

namespace mirelto {

const char* toString(ClientResult result) {
    switch (result) {
        case ClientResult::OK: return "OK";
        case ClientResult::INVALID_SYNC_AGENT: return "INVALID_SYNC_AGENT";
        case ClientResult::INVALID_CLIENT_UUID: return "INVALID_CLIENT_UUID";
        case ClientResult::CLIENT_NUMBER_AND_UUID_DO_NOT_MATCH:
            return "CLIENT_NUMBER_AND_UUID_DO_NOT_MATCH";
        case ClientResult::OWNER_NOT_MATCHED: return "OWNER_NOT_MATCHED";
        case ClientResult::CLIENT_CLOSED: return "CLIENT_CLOSED";
        case ClientResult::DATABASE_ERROR: return "DATABASE_ERROR";
        case ClientResult::NETWORK_ERROR: return "NETWORK_ERROR";
    }
    // Reached by a value without a case, such as an integer cast to the enum, so the caller gets
    // text and not null.
    return "UNKNOWN_CLIENT_ERROR";
}

const char* toString(SyncResult result) {
    switch (result) {
        case SyncResult::OK: return "OK";
        case SyncResult::TIMEOUT: return "TIMEOUT";
        case SyncResult::SYNC_FAILED: return "SYNC_FAILED";
        case SyncResult::UNAUTHORIZED: return "UNAUTHORIZED";
        case SyncResult::APPLY_fAILED: return "APPLY_fAILED";
    }
    // The same fallback, with a text of its own.
    return "UNKNOWN";
}

}  // namespace mirelto
