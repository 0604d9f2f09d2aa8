/*
 * Keeps one value with the timestamp of its write, so that replicas settle on the latest write
 * whatever the order of arrival. A local set checks the value, takes the lock and a new timestamp,
 * stores an operation and only then changes the slot; an operation that is applied goes through
 * setRemote, which compares timestamps. A snapshot is just the packed slot.
 */
#include "mirelto/variable.h"

#include "datatype/base_operation.h"
#include "datatype/datatype_factory.h"
#include "datatype/impl/datatype_size.h"
#include "datatype/impl/slot.h"
#include "datatype/operation_factory.h"

namespace mirelto {
namespace {

class VariableImpl final : public DatatypeImpl {
public:
    using DatatypeImpl::DatatypeImpl;

    Value get() const {
        std::lock_guard lock(getMutex());
        return slot_.value;
    }

    ErrorCode set(Value value);

    void setRemote(const Slot& write) {
        // Takes no lock here, unlike get. With writes stamped 3 and 7, either order ends at 7: the
        // 3 is replaced, or comes too late.
        if (slot_.losesTo(write.timestamp)) slot_ = write;
    }

    std::int8_t getTypeNum() const override { return BaseVariable::TYPE_NUM; }
    std::string getTypeAsString() const override { return "Variable" + getTypeInfo().toString(); }
    ByteArray packSnapshot() const override { return slot_.pack(); }
    std::int64_t checkSnapshot(const ByteArray& snapshot) const override {
        return decode(snapshot).timestamp.getLamport();
    }
    void setSnapshot(const ByteArray& snapshot, BaseUpdateParam*, bool) override {
        // Replaces the slot without comparing timestamps. Decoding comes first, so if it throws,
        // the old slot stays.
        slot_ = decode(snapshot);
    }
    std::int64_t getLatestLamport() const override { return slot_.timestamp.getLamport(); }

private:
    static Slot decode(const ByteArray& snapshot) {
        Unpacker unpacker(snapshot);
        return Slot::read(unpacker);
    }

    std::string doToString(const std::string&, bool) const override {
        return slot_.value.toString();
    }

    Slot slot_;
};

class OperationVariableSet final : public BaseOperation<OperationVariableSet, VariableImpl> {
public:
    static constexpr std::int8_t TYPE_NUM = 61;
    static constexpr char NAME[] = "VariableSet";

    explicit OperationVariableSet(Slot write) : write_(std::move(write)) {}
    explicit OperationVariableSet(Unpacker& body) : write_(Slot::read(body)) {}

    std::size_t size() const override { return write_.size(); }
    void applyTo(VariableImpl& variable) const { variable.setRemote(write_); }

private:
    ByteArray doPack() const override { return write_.pack(); }

    Slot write_;
};

Datatype::ErrorCode VariableImpl::set(Value value) {
    if (!value.isPortable()) return Datatype::INVALID_ARGUMENT;
    // A fresh DatatypeSize is asked, so only the new value is weighed, not the one it replaces.
    if (!DatatypeSize().addable(value.size())) return Datatype::DATATYPE_SIZE_EXCEEDED;
    TaskLock lock(*this);
    Slot write{std::move(value), getNextTimestamp()};
    const auto code = store<OperationVariableSet>(lock, write);
    // When storing fails, the code goes back to the caller and the value stays as it was.
    if (code == Datatype::OK) slot_ = std::move(write);
    return code;
}

const OperationRegisterer<OperationVariableSet> INSTANCE;
[[maybe_unused]] const auto REGISTERED = DatatypeFactory::registerDatatype<Variable>();

VariableImpl& implOf(const BaseVariable& variable) {
    // The cast is unchecked and relies on the constructor below, which puts a VariableImpl there.
    return static_cast<VariableImpl&>(*variable.getImpl());
}

}  // namespace

BaseVariable::BaseVariable(std::string key)
    : TypedDatatype(std::make_unique<VariableImpl>(std::move(key))) {}

Value BaseVariable::get() const { return implOf(*this).get(); }
void BaseVariable::set(Value value, ErrorCode& code) { code = implOf(*this).set(std::move(value)); }

}  // namespace mirelto
