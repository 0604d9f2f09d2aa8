#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/uuid.h"
#include "datatype/operation.h"
#include "mirelto/datatype.h"

namespace mirelto {

using DatatypePtr = std::shared_ptr<Datatype>;

/// How a datatype reaches storage and synchronization without knowing its client.
///
/// The datatype's mutex is held in every call but, after a local write, `requireSync`. A call
/// that stores either stores all and returns true, or stores nothing. None throws.
class DatatypeHelper {
public:
    virtual ~DatatypeHelper() = default;

    /// Empty until the service has named the client's user.
    virtual UUID getUserUuid() = 0;
    virtual bool isAnonymous() const = 0;

    /// Asks for a synchronization and returns at once.
    virtual void requireSync(const DatatypePtr& datatype) = 0;

    [[nodiscard]] virtual bool storeOperation(std::int32_t datatypeId,
                                              const OperationPtr& operation) = 0;
    /// Stores the row, snapshot included; for a `MEMORY_ONLY` datatype it is `discard`.
    [[nodiscard]] virtual bool updateDatatype(const DatatypePtr& datatype) = 0;
    [[nodiscard]] virtual bool updateDatatypeAndStoreOperation(const DatatypePtr& datatype,
                                                               const OperationPtr& operation) = 0;
    /// Stores the row, and replaces its stored operations by `kept`.
    [[nodiscard]] virtual bool updateSnapshot(const DatatypePtr& datatype,
                                              const OperationList& kept) = 0;
    /// Stores the epoch, the checkpoint and the operations that a reply applied.
    [[nodiscard]] virtual bool storePushPull(const DatatypePtr& datatype,
                                             const OperationList& applied) = 0;
    /// The stored own operations after `sequenceNum`, in order; nothing when any cannot be read.
    [[nodiscard]] virtual std::optional<OperationList> loadOperations(const DatatypePtr& datatype,
                                                                      std::int32_t sequenceNum) = 0;

    /// The datatype already has the new key and its next state.
    [[nodiscard]] virtual bool rename(const DatatypePtr& datatype, const std::string& oldKey,
                                      const std::string& newKey) = 0;
    /// Deletes the rows and forgets the datatype.
    [[nodiscard]] virtual bool discard(const DatatypePtr& datatype) = 0;
    /// Puts the datatype back to what is stored, or makes it `MEMORY_ONLY` and returns false.
    virtual bool rollback(const DatatypePtr& datatype) = 0;
};

}  // namespace mirelto
