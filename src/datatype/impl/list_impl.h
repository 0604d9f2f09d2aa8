#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "datatype/datatype_impl.h"
#include "datatype/impl/datatype_size.h"
#include "datatype/impl/node_chain.h"
#include "mirelto/list.h"

namespace mirelto {

/// The engine object of `BaseList`. Operations name elements by key, never by position.
class ListImpl final : public DatatypeImpl {
public:
    /// Steps over the live elements of a list that may change between its steps, each of which
    /// takes the list's mutex. It keeps its place by key, so it never follows a freed element.
    class Iterator {
    public:
        explicit Iterator(ListImpl& list) : list_(list) {}

        bool hasNext();
        /// A copy of the next live value, or a void value at the end.
        Value next();

    private:
        /// The place to go on from: the position while it is live, else the nearest live element
        /// before it, or the head. One that a compaction freed is found again by its rank.
        Node& adjustPositionAsLiveOrHead();

        ListImpl& list_;
        HashKey position_{Timestamp::minimum()};  // The head's key.
        std::size_t liveBefore_ = 0;              // Live elements before the position.
    };

    using DatatypeImpl::DatatypeImpl;

    /// Positioned before the first element.
    Iterator iterator() { return Iterator(*this); }

    // These take the mutex.
    std::size_t size() const;
    DatatypeSize getDatatypeSize() const;
    Value front() const;
    Value back() const;
    Value get(int index) const;
    std::vector<Value> copyValues() const;
    bool contains(const Value& value) const;
    bool containsAll(const std::list<Value>& values) const;
    bool equals(const ListImpl& other) const;

    ErrorCode insert(int index, const Value& value);
    ErrorCode pushFront(const Value& value);
    ErrorCode pushBack(const Value& value);
    ErrorCode pushAll(const std::list<Value>& values);
    Value popFront(ErrorCode& code);
    Value popBack(ErrorCode& code);
    void removeIf(const std::function<bool(const Value&)>& matches, ErrorCode& code);

    // The engine holds the mutex for these. A key that the list does not hold changes nothing.
    void addRemote(const HashKey& anchor, const Timestamp& timestamp, const Value& value);
    void addRemote(const HashKey& anchor, const Timestamp& timestamp,
                   const std::list<Value>& values);
    void removeRemote(const HashKey& key, const Timestamp& timestamp);
    void removeRemote(const std::list<HashKey>& keys, const Timestamp& timestamp);
    void setRemote(const HashKey& key, const Timestamp& timestamp, const Value& value);

    std::int8_t getTypeNum() const override { return BaseList::TYPE_NUM; }
    std::string getTypeAsString() const override { return "List" + getTypeInfo().toString(); }
    ByteArray packSnapshot() const override;
    std::int64_t checkSnapshot(const ByteArray& snapshot) const override;
    void setSnapshot(const ByteArray& snapshot, BaseUpdateParam* param, bool serverForm) override;
    std::int64_t getLatestLamport() const override;

private:
    void performCompaction(std::int16_t epoch) override;
    std::string doToString(const std::string& indent, bool verbose) const override;

    Node& lastLiveOrHead() const { return chain_.lastLive() ? *chain_.lastLive() : chain_.head(); }
    /// The entries of the index, the head among them.
    std::size_t indexSize() const { return chain_.nodeCount() + 1; }
    ErrorCode add(TaskLock& lock, Node& anchor, const Value& value, const Timestamp& timestamp);
    Value pop(TaskLock& lock, Node& node, const Timestamp& timestamp, ErrorCode& code);
    Node* pushImpl(Node& previous, const HashKey& key, const Value& value);
    void pushImpl(Node& previous, const Timestamp& timestamp, const std::list<Value>& values);
    Value removeImpl(Node& node, const Timestamp& timestamp);
    bool removeRemoteImpl(const HashKey& key, const Timestamp& timestamp);

    NodeChain chain_;
    DatatypeSize datatypeSize_;
};

}  // namespace mirelto
