#pragma once

#include <cstdint>
#include <utility>

#include "datatype/base_operation.h"
#include "datatype/datatype_property.h"

// The operations that every kind of datatype understands.
namespace mirelto {

/// The first operation of a datatype, with its initial content and property.
class OperationCreate final : public BaseOperation<OperationCreate, DatatypeImpl, BaseUpdateParam,
                                                   Operation::OpType::CREATE> {
public:
    static constexpr std::int8_t TYPE_NUM = 1;
    static constexpr char NAME[] = "Create";

    OperationCreate(ByteArray snapshot, ByteArray acl)
        : snapshot_(std::move(snapshot)), acl_(std::move(acl)) {}
    explicit OperationCreate(Unpacker& body) : snapshot_(body.readData()), acl_(body.readData()) {}

    bool isApplicable(ExtendedState state) const override {
        return state == ExtendedState::LOCALLY_STORED;
    }
    /// The content that the datatype starts with; empty for none.
    const ByteArray& getSnapshot() const { return snapshot_; }
    std::size_t size() const override { return snapshot_.size() + acl_.size(); }
    void setOwner(const UUID& owner) override;
    void check(const DatatypeImpl& datatype) const override;
    void applyTo(DatatypeImpl& datatype, BaseUpdateParam* param) const;

private:
    ByteArray doPack() const override {
        return Packer().writeData(snapshot_).writeData(acl_).take();
    }

    ByteArray snapshot_;
    ByteArray acl_;
};

class OperationDelete final
    : public BaseOperation<OperationDelete, DatatypeImpl, void, Operation::OpType::REMOVE> {
public:
    static constexpr std::int8_t TYPE_NUM = 2;
    static constexpr char NAME[] = "Delete";

    OperationDelete() = default;
    explicit OperationDelete(Unpacker&) {}

    bool isApplicable(ExtendedState) const override { return true; }
    std::size_t size() const override { return 0; }
    void applyTo(DatatypeImpl& datatype) const { datatype.setState(ExtendedState::DELETING); }

private:
    ByteArray doPack() const override { return {}; }
};

/// The service's refusal: the first operation of a bundle with the error flag.
class OperationError final
    : public BaseOperation<OperationError, DatatypeImpl, void, Operation::OpType::ERROR> {
public:
    static constexpr std::int8_t TYPE_NUM = 3;
    static constexpr char NAME[] = "Error";

    enum Code : std::int32_t {
        PROTOCOL_VIOLATION = INT32_MIN,
        UNKNOWN_DATATYPE = -1,
        NOT_ATTACHED = -3,
        NOT_PERMITTED = -4,
        KEY_IN_USE = -11,
        DISMISSED = -12,
        ATTACH_REFUSED = -23,
        READ_REVOKED = -31,   ///< A snapshot with the new property may follow.
        WRITE_REVOKED = -32,  ///< A snapshot follows, which replaces the unsent writes.
        NO_PERMISSION_TO_CREATE = -33,
    };

    explicit OperationError(std::int32_t result) : result_(result) {}
    explicit OperationError(Unpacker& body) : result_(body.readInt()) {}

    std::int32_t getDatatypeResult() const { return result_; }
    bool isApplicable(ExtendedState) const override { return false; }
    std::size_t size() const override { return sizeof result_; }
    void applyTo(DatatypeImpl&) const {}

private:
    ByteArray doPack() const override { return Packer().writeInt(result_).take(); }

    std::int32_t result_;
};

/// The whole datatype as the service has it, at one place in its log.
class OperationSnapshot final : public BaseOperation<OperationSnapshot, DatatypeImpl,
                                                     BaseUpdateParam, Operation::OpType::SNAPSHOT> {
public:
    static constexpr std::int8_t TYPE_NUM = 4;
    static constexpr char NAME[] = "Snapshot";
    static constexpr char LOG_TAG[] = "Snapshot";

    OperationSnapshot(ByteArray snapshot, std::int64_t checkpointLamport, ByteArray acl)
        : snapshot_(std::move(snapshot)),
          checkpointLamport_(checkpointLamport),
          acl_(std::move(acl)) {}
    explicit OperationSnapshot(Unpacker& body)
        : snapshot_(body.readData()), checkpointLamport_(body.readLong()), acl_(body.readData()) {}

    bool isEmpty() const { return snapshot_.empty(); }
    const ByteArray& getSnapshot() const { return snapshot_; }
    std::int64_t getSnapshotLamport() const { return checkpointLamport_; }
    CheckPoint getCheckPoint() const { return {checkpointLamport_, getSequenceNum()}; }
    const ByteArray& getAcl() const { return acl_; }

    std::size_t size() const override {
        return snapshot_.size() + acl_.size() + sizeof checkpointLamport_;
    }
    void check(const DatatypeImpl& datatype) const override;
    void applyTo(DatatypeImpl& datatype, BaseUpdateParam* param) const;

private:
    ByteArray doPack() const override {
        return Packer().writeData(snapshot_).writeLong(checkpointLamport_).writeData(acl_).take();
    }

    ByteArray snapshot_;
    std::int64_t checkpointLamport_;
    ByteArray acl_;
};

/// A change of the datatype's property.
class OperationProperty final
    : public BaseOperation<OperationProperty, DatatypeImpl, void, Operation::OpType::PROPERTY> {
public:
    static constexpr std::int8_t TYPE_NUM = 5;
    static constexpr char NAME[] = "Acl";

    static OperationPtr create(ByteView body);

    OperationProperty(DatatypeProperty change, const Timestamp& timestamp)
        : property_(std::move(change)), timestamp_(timestamp) {}

    std::size_t size() const override { return Timestamp::size() + property_.size(); }
    void applyTo(DatatypeImpl& datatype) const { datatype.applyProperty(property_); }

private:
    ByteArray doPack() const override { return property_.packWithUniqueTimestamp(timestamp_); }

    DatatypeProperty property_;
    Timestamp timestamp_;
};

}  // namespace mirelto
