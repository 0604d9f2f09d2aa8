/*
 * Translates life-cycle states and operation results for the host. toDatatypeState folds the
 * engine's finer states into the ones the host knows, while getDatatypeStateAsString casts the
 * other way to share one table of names. Both casts rely on the two enums giving the same number
 * to a state they have in common. The strings are literals, so callers have nothing to free.
 */
#include "datatype/extended_state.h"

namespace mirelto {

const char* getExtendedStateAsString(ExtendedState state) {
    switch (state) {
        case ExtendedState::UNDEFINED: return "UNDEFINED";
        case ExtendedState::ATTACHING: return "ATTACHING";
        case ExtendedState::LOCALLY_STORED: return "LOCALLY_STORED";
        case ExtendedState::LOCAL_DELETING: return "LOCAL_DELETING";
        case ExtendedState::KEY_CONFLICT: return "KEY_CONFLICT";
        case ExtendedState::ATTACHING_OR_CREATING: return "ATTACHING_OR_CREATING";
        case ExtendedState::ATTACHED: return "ATTACHED";
        case ExtendedState::DETACHING: return "DETACHING";
        case ExtendedState::DELETING: return "DELETING";
        case ExtendedState::MEMORY_ONLY: return "MEMORY_ONLY";
    }
    // Reached by a number that is no enumerator, such as 5. The switch has no default, which lets
    // a compiler warn when a new state is left out.
    return "Unknown Datatype State";
}

DatatypeState toDatatypeState(ExtendedState state) {
    switch (state) {
        // The host sees a datatype on its way out as MEMORY_ONLY here, although needSync still
        // returns true for both states.
        case ExtendedState::LOCAL_DELETING:
        case ExtendedState::DETACHING: return DatatypeState::MEMORY_ONLY;
        case ExtendedState::ATTACHING_OR_CREATING: return DatatypeState::ATTACHING;
        case ExtendedState::DELETING: return DatatypeState::ATTACHED;
        // The rest keep their number: KEY_CONFLICT passes as 3. A new state that the host does not
        // know needs its own case above, or it would reach the host as a number without a name.
        default: return static_cast<DatatypeState>(state);
    }
}

// Takes the engine's state because the host's loses the answer: DELETING gives true, but the
// ATTACHED it folds into gives false.
bool needSync(ExtendedState state) {
    switch (state) {
        case ExtendedState::ATTACHING:
        case ExtendedState::LOCALLY_STORED:
        case ExtendedState::LOCAL_DELETING:
        case ExtendedState::ATTACHING_OR_CREATING:
        case ExtendedState::DETACHING:
        case ExtendedState::DELETING: return true;
        default: return false;
    }
}

const char* getDatatypeStateAsString(DatatypeState state) {
    switch (state) {
        case DatatypeState::UNDEFINED:
        case DatatypeState::ATTACHING:
        case DatatypeState::LOCALLY_STORED:
        case DatatypeState::KEY_CONFLICT:
        case DatatypeState::ATTACHED:
        case DatatypeState::MEMORY_ONLY:
            return getExtendedStateAsString(static_cast<ExtendedState>(state));
    }
    return "Unknown";
}

const char* toString(DatatypeResult result) {
    switch (result) {
        case DatatypeResult::SUCCESSFULLY_ATTACHED:
            return "Datatype has been successfullly attached";
        case DatatypeResult::SUCCESSFULLY_CREATED: return "Datatype has been successfully created";
        case DatatypeResult::SUCCESSFULLY_DETACHED:
            return "Datatype has been successfully detached";
        case DatatypeResult::SUCCESSFULLY_DELETED: return "Datatype has been successfully deleted";
        case DatatypeResult::KEY_IN_USE:
            return "Fail to create Datatype. The key is being used by another Datatype";
        case DatatypeResult::DELETED_UNTRACEABLY:
            return "Datatype is deleted untraceably; it might be deleted in the dashboard or long "
                   "long time ago.";
        case DatatypeResult::ATTACH_FAILED: return "Attaching Datatype has failed";
        case DatatypeResult::NOT_PERMITTED: return "Accessing Datatype is not permitted";
        case DatatypeResult::NO_PERMISSION_TO_CREATE:
            return "Failed to create Datatype. Because user has no permission. This is mainly "
                   "because user is anonymous";
        case DatatypeResult::SYNC_REFUSED:
            return "Datatype has been refused to be synchronized but the reason is not certain";
        default: return "Unknown";
    }
}

}  // namespace mirelto
