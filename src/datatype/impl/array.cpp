/*
 * Keeps a fixed number of slots, each a value with the timestamp of its last write, and lets the
 * later write win. A local write runs through ArrayImpl::set, which stores an operation before it
 * changes the slot. A received operation runs through applyTo into setRemote, which compares
 * timestamps first. Both paths end in assign, which keeps the byte count in step with the slots.
 * The BaseArray methods at the end forward to ArrayImpl.
 */
#include "mirelto/array.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "datatype/base_operation.h"
#include "datatype/datatype_factory.h"
#include "datatype/impl/datatype_size.h"
#include "datatype/impl/slot.h"
#include "datatype/operation_factory.h"

namespace mirelto {
namespace {

class ArrayImpl final : public DatatypeImpl {
public:
    ArrayImpl(std::string key, std::size_t size)
        : DatatypeImpl(std::move(key)), size_(size), slots_(size) {}

    std::size_t size() const { return size_; }

    DatatypeSize getDatatypeSize() const {
        std::lock_guard lock(getMutex());
        return datatypeSize_;
    }

    // A negative index becomes a huge unsigned one in checkIndex, so -1 throws like any index past
    // the end. The check needs no lock, as size_ is const.
    Value get(int index) const {
        checkIndex(index);
        std::lock_guard lock(getMutex());
        return slots_[index].value;
    }

    std::vector<Slot> copySlots() const {
        std::lock_guard lock(getMutex());
        return slots_;
    }

    ErrorCode set(int index, Value value);

    /// A write outside the slots is ignored.
    void setRemote(std::size_t index, const Slot& write) {
        // An operation with index -1 also ends here as a huge number and is dropped. A write that
        // loses to the slot's timestamp changes nothing, so the order in which two writes arrive
        // does not decide the outcome.
        if (index < size_ && slots_[index].losesTo(write.timestamp)) assign(index, write);
    }

    /// Each slot is decided on its own. A negative start widens to beyond the last slot.
    void setRemoteAll(std::size_t start, const std::vector<Value>& values,
                      const Timestamp& timestamp) {
        // Values past the end are cut off: with 5 slots, a start of 3 and 4 values, slots 3 and 4
        // are offered a write and the loop stops at i = 2.
        for (std::size_t i = 0; i < values.size() && start + i < size_; ++i) {
            setRemote(start + i, {values[i], timestamp});
        }
    }

    std::int8_t getTypeNum() const override { return BaseArray::TYPE_NUM; }
    std::string getTypeAsString() const override { return "Array" + getTypeInfo().toString(); }

    // Writes no count. The slots go out in index order, and decode stops at size_ or at the end of
    // the bytes, whichever comes first.
    ByteArray packSnapshot() const override {
        Packer packer;
        for (const auto& slot : slots_) slot.write(packer);
        return packer.take();
    }

    // Decodes into a temporary, so the array's own slots stay as they are.
    std::int64_t checkSnapshot(const ByteArray& snapshot) const override {
        return latestLamportOf(decode(snapshot));
    }

    void setSnapshot(const ByteArray& snapshot, BaseUpdateParam*, bool) override {
        // Decoding finishes before the first slot changes, so an exception from it leaves the
        // array as it was. The loop then overwrites each slot without comparing timestamps.
        auto slots = decode(snapshot);
        for (std::size_t i = 0; i < size_; ++i) assign(i, std::move(slots[i]));
    }

    std::int64_t getLatestLamport() const override { return latestLamportOf(slots_); }

private:
    void checkIndex(std::size_t index) const {
        if (index >= size_) throw std::out_of_range("Range: 0 ~ " + std::to_string(size_));
    }

    void assign(std::size_t index, Slot write) {
        // Must come before the move, while both the old and the new value can still be measured.
        // Replacing 10 bytes with 4 lowers the content size by 6.
        datatypeSize_.replace(slots_[index].value.size(), write.value.size());
        slots_[index] = std::move(write);
    }

    /// Slots that the snapshot does not reach were never written.
    std::vector<Slot> decode(const ByteArray& snapshot) const {
        std::vector<Slot> slots(size_);
        Unpacker unpacker(snapshot);
        for (std::size_t i = 0; i < size_ && unpacker.hasMore(); ++i)
            slots[i] = Slot::read(unpacker);
        return slots;
    }

    static std::int64_t latestLamportOf(const std::vector<Slot>& slots) {
        // The result is never below 0, which is also what an array without slots gives.
        std::int64_t latest = 0;
        for (const auto& slot : slots) latest = std::max(latest, slot.timestamp.getLamport());
        return latest;
    }

    std::string doToString(const std::string& indent, bool verbose) const override {
        auto text = fmt::format("Size : {}", size_);
        if (!verbose) return text;
        text += "\n" + indent + "Entries : [";
        for (std::size_t i = 0; i < size_; ++i) {
            text += fmt::format("{}\t[{}] {}\n", indent, i, slots_[i].value.toString());
        }
        return text + indent + "]";
    }

    const std::size_t size_;
    std::vector<Slot> slots_;
    DatatypeSize datatypeSize_;
};

class OperationArraySet final : public BaseOperation<OperationArraySet, ArrayImpl> {
public:
    static constexpr std::int8_t TYPE_NUM = 71;
    static constexpr char NAME[] = "ArraySet";

    OperationArraySet(std::int32_t index, Slot write) : index_(index), write_(std::move(write)) {}
    // Members are initialized in the order of their declaration, so index_ has to stay declared
    // before write_ to match the order in which doPack writes them.
    explicit OperationArraySet(Unpacker& body) : index_(body.readInt()), write_(Slot::read(body)) {}

    std::size_t size() const override { return sizeof index_ + write_.size(); }
    void applyTo(ArrayImpl& array) const { array.setRemote(index_, write_); }

private:
    ByteArray doPack() const override { return write_.write(Packer().writeInt(index_)).take(); }

    std::int32_t index_;
    Slot write_;
};

/// A run of slots. Other kinds of client send it; this library only receives it.
class OperationArraySets final : public BaseOperation<OperationArraySets, ArrayImpl> {
public:
    static constexpr std::int8_t TYPE_NUM = 72;
    static constexpr char NAME[] = "ArraySets";

    // The start index and timestamp come first, again in declaration order. The values carry no
    // count and run to the end of the body, so nothing can follow them.
    explicit OperationArraySets(Unpacker& body)
        : startIndex_(body.readInt()), timestamp_(body.readTimestamp()) {
        while (body.hasMore()) values_.push_back(body.readValue());
    }

    /// One byte is counted for the type of the values, though it is not packed.
    std::size_t size() const override {
        return sizeof startIndex_ + 1 + Timestamp::size() + totalSize(values_);
    }
    void applyTo(ArrayImpl& array) const { array.setRemoteAll(startIndex_, values_, timestamp_); }

private:
    ByteArray doPack() const override {
        Packer packer;
        packer.writeInt(startIndex_).writeTimestamp(timestamp_);
        for (const auto& value : values_) packer.writeValue(value);
        return packer.take();
    }

    std::int32_t startIndex_;
    Timestamp timestamp_;
    std::vector<Value> values_;
};

// Throws for a bad index but reports other failures through the returned code. The checks come
// before the timestamp is taken, so a refused value uses none up.
Datatype::ErrorCode ArrayImpl::set(int index, Value value) {
    checkIndex(index);
    if (!value.isPortable()) return Datatype::INVALID_ARGUMENT;
    TaskLock lock(*this);
    // Only the growth counts against the limit: putting 14 bytes in place of 10 needs 4 bytes of
    // space.
    if (!datatypeSize_.replaceable(slots_[index].value.size(), value.size())) {
        return Datatype::DATATYPE_SIZE_EXCEEDED;
    }
    Slot write{std::move(value), getNextTimestamp()};
    // The write is not moved here because assign still needs it. The slot changes only on OK, so
    // readers do not see a write that could not be stored.
    const auto code = store<OperationArraySet>(lock, index, write);
    if (code == Datatype::OK) assign(index, std::move(write));
    return code;
}

const OperationRegisterer<OperationArraySet, OperationArraySets> INSTANCE;
// The initializer does the registering while the program's static objects are set up, so nothing
// has to call it.
[[maybe_unused]] const auto REGISTERED = DatatypeFactory::registerDatatype<Array>();

// The cast is unchecked and relies on the BaseArray constructor below, which creates an ArrayImpl.
ArrayImpl& implOf(const BaseArray& array) { return static_cast<ArrayImpl&>(*array.getImpl()); }

}  // namespace

BaseArray::BaseArray(std::string key, std::size_t size)
    : TypedDatatype(std::make_unique<ArrayImpl>(std::move(key), size)) {}

std::size_t BaseArray::size() const { return implOf(*this).size(); }

std::int64_t BaseArray::getContentSize() const {
    return implOf(*this).getDatatypeSize().getContentSize();
}

std::int64_t BaseArray::getAvailableSpace() const {
    return implOf(*this).getDatatypeSize().getAvailableSpace();
}

Value BaseArray::get(int index) const { return implOf(*this).get(index); }

// Visits a copy taken under the lock. The visitor itself runs without that lock and does not see
// writes made in the meantime.
void BaseArray::forEach(const std::function<void(const Value&)>& visitor) const {
    for (const auto& slot : implOf(*this).copySlots()) visitor(slot.value);
}

// When the index is out of range the exception leaves code as it was.
void BaseArray::set(int index, Value value, ErrorCode& code) {
    code = implOf(*this).set(index, std::move(value));
}

}  // namespace mirelto
