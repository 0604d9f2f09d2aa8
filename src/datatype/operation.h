#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/clocks.h"
#include "core/uuid.h"
#include "datatype/extended_state.h"
#include "logging/loggerable.h"
#include "mirelto/exceptions.h"
#include "transform/byte_reader.h"

namespace mirelto {

class BaseUpdateParam;
class DatatypeImpl;
class Operation;

using OperationPtr = std::shared_ptr<Operation>;
using OperationList = std::list<OperationPtr>;

class UnreigsteredOperationException : public MireltoException {
public:
    UnreigsteredOperationException()
        : MireltoException(
              "Unable to create operation that is not registered in OperationFactory") {}
};

/// One change to a datatype. Its packed form is the same in the database and on the wire.
class Operation : public Loggerable {
public:
    enum class OpType {
        NORMAL = 0,
        CREATE = 1,
        PROPERTY = 5,
        REMOVE = 8,
        SNAPSHOT = 16,
        ERROR = 32
    };

    static OperationPtr createOperation(ByteView bytes);

    virtual ~Operation() = default;

    virtual std::int8_t getTypeNum() const = 0;
    virtual const char* getName() const = 0;
    virtual OpType getOpType() const = 0;
    bool isNormal() const { return getOpType() == OpType::NORMAL; }
    bool isCreate() const { return getOpType() == OpType::CREATE; }
    // An attach or a detach travels as a flag of its bundle, never as an operation.
    static constexpr bool isAttach() { return false; }
    static constexpr bool isDetach() { return false; }
    bool isRemove() const { return getOpType() == OpType::REMOVE; }
    bool isSnapshot() const { return getOpType() == OpType::SNAPSHOT; }
    bool isError() const { return getOpType() == OpType::ERROR; }

    /// Whether a datatype in that state may store the operation.
    virtual bool isApplicable(ExtendedState state) const;
    /// What it counts against the limits of the queue and of a request.
    virtual std::size_t size() const = 0;

    /// Throws when `apply` would: the datatype is of another kind, or bytes that the operation
    /// carries cannot be decoded.
    virtual void check(const DatatypeImpl& datatype) const = 0;
    /// `param` is null when nobody listens for updates.
    virtual void apply(DatatypeImpl& datatype, BaseUpdateParam* param) const = 0;

    const OperationId& getOperationId() const { return id_; }
    /// Also sets the local clock to that of `id`.
    void setOperationId(const OperationId& id);
    std::int16_t getEpoch() const { return id_.getEpoch(); }
    std::int64_t getLamport() const { return id_.getLamport(); }
    std::int32_t getClientNum() const { return id_.getClientNum(); }
    void setClientNum(std::int32_t clientNum) { id_.setClientNum(clientNum); }
    std::int32_t getSequenceNum() const { return id_.getSequenceNum(); }
    bool isInitiallyPerformedOperation() const { return getSequenceNum() == MIN_SEQUENCE; }

    /// The datatype's clock just after it applied the operation. It is not packed.
    std::int64_t getLocalLamport() const { return localLamport_; }
    void setLocalLamport(std::int64_t lamport) { localLamport_ = lamport; }

    /// The state of its author's datatype when it was stored.
    ExtendedState getDatatypeState() const { return datatypeState_; }
    void setDatatypeState(ExtendedState state) { datatypeState_ = state; }

    /// Names the owner in an operation that has one, which only Create does.
    virtual void setOwner(const UUID& /*owner*/) {}

    ByteArray pack() const;
    std::string toString() const override;

private:
    virtual ByteArray doPack() const = 0;

    std::int64_t localLamport_ = 0;
    OperationId id_;
    ExtendedState datatypeState_ = ExtendedState::UNDEFINED;
};

}  // namespace mirelto
