#pragma once

#include <cstdint>

#include "mirelto/datatype.h"

namespace mirelto {

/// The life cycle as the engine and the database know it. The host sees fewer states.
enum class ExtendedState : std::int32_t {
    UNDEFINED = -1,
    ATTACHING = 0,
    LOCALLY_STORED = 1,
    LOCAL_DELETING = 2,  ///< Removed before the service confirmed its creation.
    KEY_CONFLICT = 3,
    ATTACHING_OR_CREATING = 4,
    ATTACHED = 11,
    DETACHING = 12,
    DELETING = 13,
    MEMORY_ONLY = 21,
};

const char* getExtendedStateAsString(ExtendedState state);
DatatypeState toDatatypeState(ExtendedState state);

/// Whether the state waits for an answer of the service.
bool needSync(ExtendedState state);

}  // namespace mirelto
