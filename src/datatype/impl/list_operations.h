/*
 * Turns each change to a list into an object that can be packed, sent and replayed on another
 * replica's ListImpl. An operation is built either from its fields or from an Unpacker over a
 * packed body, and doPack writes the fields in the order in which the second constructor reads
 * them. Members are initialised in the order of their declaration, so that order, the reads and
 * the writes must change together. applyTo hands the fields to a remote method of ListImpl, for
 * which the mutex must already be held.
 */
#pragma once

#include <list>
#include <utility>

#include "datatype/base_operation.h"
#include "datatype/impl/list_impl.h"

namespace mirelto {

/// The body that an add and a set share: a value, the key of an element, and a timestamp.
template <typename Self>
class ListValueOperation : public BaseOperation<Self, ListImpl> {
public:
    ListValueOperation(const HashKey& key, Value value, const Timestamp& timestamp)
        : value_(std::move(value)), key_(key), timestamp_(timestamp) {}
    // The key is wrapped as data of its own because its bytes leave out a zero offset.
    // HashKey::fromBytes notices that by running out of bytes, which it could not do if the
    // timestamp followed directly.
    explicit ListValueOperation(Unpacker& body)
        : value_(body.readValue()),
          key_(HashKey::fromBytes(body.readData())),
          timestamp_(body.readTimestamp()) {}

    // Counts the four bytes of the key's offset even where getBytes leaves them out for offset 0.
    std::size_t size() const final { return value_.size() + HashKey::size() + Timestamp::size(); }

protected:
    ByteArray doPack() const final {
        return Packer()
            .writeValue(value_)
            .writeData(key_.getBytes())
            .writeTimestamp(timestamp_)
            .take();
    }

    Value value_;
    HashKey key_;
    Timestamp timestamp_;
};

/// Its key is that of the anchor, the element that the new one was inserted after.
class OperationListAdd final : public ListValueOperation<OperationListAdd> {
public:
    static constexpr std::int8_t TYPE_NUM = 51;
    static constexpr char NAME[] = "ListAdd";

    using ListValueOperation::ListValueOperation;
    void applyTo(ListImpl& list) const { list.addRemote(key_, timestamp_, value_); }
};

/// Other kinds of client send it; this library only receives it.
class OperationListSet final : public ListValueOperation<OperationListSet> {
public:
    static constexpr std::int8_t TYPE_NUM = 53;
    static constexpr char NAME[] = "ListSet";

    using ListValueOperation::ListValueOperation;
    void applyTo(ListImpl& list) const { list.setRemote(key_, timestamp_, value_); }
};

// Its own timestamp is that of the removal, while the one inside the key is that of the insertion.
class OperationListRemove final : public BaseOperation<OperationListRemove, ListImpl> {
public:
    static constexpr std::int8_t TYPE_NUM = 52;
    static constexpr char NAME[] = "ListRemove";

    OperationListRemove(const HashKey& key, const Timestamp& timestamp)
        : key_(key), timestamp_(timestamp) {}
    explicit OperationListRemove(Unpacker& body)
        : key_(HashKey::fromBytes(body.readData())), timestamp_(body.readTimestamp()) {}

    std::size_t size() const override { return HashKey::size() + Timestamp::size(); }
    void applyTo(ListImpl& list) const { list.removeRemote(key_, timestamp_); }

private:
    ByteArray doPack() const override {
        return Packer().writeData(key_.getBytes()).writeTimestamp(timestamp_).take();
    }

    HashKey key_;
    Timestamp timestamp_;
};

// Inserts several values as one operation. They share one timestamp, so the keys of their elements
// can differ only in the offset, and the order of the values has to survive packing.
class OperationListAdds final : public BaseOperation<OperationListAdds, ListImpl> {
public:
    static constexpr std::int8_t TYPE_NUM = 54;
    static constexpr char NAME[] = "ListAdds";

    OperationListAdds(const HashKey& anchor, std::list<Value> values, const Timestamp& timestamp)
        : key_(anchor), timestamp_(timestamp), values_(std::move(values)) {}
    // No count is packed: the values run to the end of the body, so nothing may be written after
    // them.
    explicit OperationListAdds(Unpacker& body)
        : key_(HashKey::fromBytes(body.readData())), timestamp_(body.readTimestamp()) {
        while (body.hasMore()) values_.push_back(body.readValue());
    }

    std::size_t size() const override {
        return HashKey::size() + Timestamp::size() + totalSize(values_);
    }
    void applyTo(ListImpl& list) const { list.addRemote(key_, timestamp_, values_); }

private:
    ByteArray doPack() const override {
        Packer packer;
        packer.writeData(key_.getBytes()).writeTimestamp(timestamp_);
        for (const auto& value : values_) packer.writeValue(value);
        return packer.take();
    }

    HashKey key_;
    Timestamp timestamp_;
    std::list<Value> values_;
};

class OperationListRemoves final : public BaseOperation<OperationListRemoves, ListImpl> {
public:
    static constexpr std::int8_t TYPE_NUM = 55;
    static constexpr char NAME[] = "ListRemoves";

    OperationListRemoves(std::list<HashKey> keys, const Timestamp& timestamp)
        : timestamp_(timestamp), keys_(std::move(keys)) {}
    // The timestamp comes first here, as the keys fill the rest of the body without a count.
    explicit OperationListRemoves(Unpacker& body) : timestamp_(body.readTimestamp()) {
        while (body.hasMore()) keys_.push_back(HashKey::fromBytes(body.readData()));
    }

    // Three keys come to four timestamps and three offsets of four bytes, and an empty list to one
    // timestamp.
    std::size_t size() const override { return Timestamp::size() + HashKey::size() * keys_.size(); }
    void applyTo(ListImpl& list) const { list.removeRemote(keys_, timestamp_); }

private:
    ByteArray doPack() const override {
        Packer packer;
        packer.writeTimestamp(timestamp_);
        for (const auto& key : keys_) packer.writeData(key.getBytes());
        return packer.take();
    }

    Timestamp timestamp_;
    std::list<HashKey> keys_;
};

}  // namespace mirelto
