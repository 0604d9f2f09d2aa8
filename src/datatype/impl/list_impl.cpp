/*
 * Keeps the list as a chain of nodes found by key, in which a removed element stays behind as a
 * tombstone so that operations can still refer to it. Local writes take the TaskLock, check the
 * input, store an operation and only then change the chain. Received operations look their node up
 * by key and do nothing if it is gone. Both sides meet in pushImpl and removeImpl, which keep
 * datatypeSize_ equal to the bytes of the live values. Compaction finally erases old tombstones.
 */
#include "datatype/impl/list_impl.h"

#include <algorithm>
#include <set>

#include "datatype/impl/list_operations.h"
#include "datatype/operation_factory.h"
#include "logging/logger.h"

namespace mirelto {
namespace {

using Log = Logger<ListImpl>;

const OperationRegisterer<OperationListAdd, OperationListRemove, OperationListSet,
                          OperationListAdds, OperationListRemoves>
    INSTANCE;

/// A timestamp as the list's log lines show it.
struct Stamp {
    Timestamp timestamp;

    std::string toString() const {
        return fmt::format("({}/{})", timestamp.getEpochLamport(), timestamp.getClientNum());
    }
};

// Lets reads of an empty list or a bad index return an empty Value instead of failing.
Value valueOf(const Node* node) { return node ? node->value : Value(); }

// Reads the live count, the node count and then the nodes in order. It builds a separate chain, so
// a snapshot that throws leaves the list's own chain alone.
NodeChain decodeSnapshot(const ByteArray& snapshot) {
    Unpacker unpacker(snapshot);
    const std::int64_t liveCount = unpacker.readInt();
    auto remaining = unpacker.readInt();

    NodeChain chain;
    Node* last = &chain.head();
    for (; last && remaining > 0; --remaining) {
        auto node = Node::constructByMetaBytes(unpacker.readData());
        // Only live nodes are followed by a value, as packSnapshot writes none for a tombstone.
        if (node.live) node.value = unpacker.readValue();
        last = chain.insertAfter(*last, std::move(node));
    }
    // A null last means that a key occurred twice. A remaining other than 0 also catches a
    // negative node count, for which the loop never ran. Leftover bytes or a different number of
    // live nodes mean that the counts do not fit the content.
    if (!last || remaining != 0 || unpacker.hasMore() ||
        liveCount != static_cast<std::int64_t>(chain.liveCount())) {
        throw UnsupportedOperationException(
            "The counts or keys of a List snapshot contradict its nodes");
    }
    return chain;
}

std::int64_t latestLamportOf(const NodeChain& chain) {
    std::int64_t latest = 0;
    // Starts behind the head, which is an anchor and not an element. Tombstones are included,
    // since their removals are writes too.
    for (auto* node = NodeChain::next(chain.head()); node; node = NodeChain::next(*node)) {
        latest = std::max(latest, node->key.timestamp.getLamport());
        // A null one is no write, though its bits read as the last clock.
        if (!node->removedTimestamp.isNull())
            latest = std::max(latest, node->removedTimestamp.getLamport());
    }
    return latest;
}

}  // namespace

// Reads

std::size_t ListImpl::size() const {
    std::lock_guard lock(getMutex());
    return chain_.liveCount();
}

DatatypeSize ListImpl::getDatatypeSize() const {
    std::lock_guard lock(getMutex());
    return datatypeSize_;
}

Value ListImpl::front() const {
    std::lock_guard lock(getMutex());
    return valueOf(chain_.firstLive());
}

Value ListImpl::back() const {
    std::lock_guard lock(getMutex());
    return valueOf(chain_.lastLive());
}

Value ListImpl::get(int index) const {
    std::lock_guard lock(getMutex());
    const auto* node = chain_.liveAt(index);  // A negative index widens to beyond the end.
    if (!node) {
        Log::warn("[{}] {} does not have item at {}, size of List is {}", getClientNum(), getKey(),
                  index, chain_.liveCount());
    }
    return valueOf(node);
}

std::vector<Value> ListImpl::copyValues() const {
    std::lock_guard lock(getMutex());
    std::vector<Value> values;
    for (const auto& node : chain_.liveNodes()) values.push_back(node.value);
    return values;
}

bool ListImpl::contains(const Value& value) const { return containsAll({value}); }

bool ListImpl::containsAll(const std::list<Value>& values) const {
    // A set ignores repeats, so asking for a twice is satisfied by a single a. An empty request is
    // true even for an empty list.
    std::set<Value> missing(values.begin(), values.end());
    std::lock_guard lock(getMutex());
    for (const auto& node : chain_.liveNodes()) {
        if (missing.empty()) break;
        missing.erase(node.value);
    }
    return missing.empty();
}

bool ListImpl::equals(const ListImpl& other) const {
    // Also keeps the lock below from taking the same mutex twice.
    if (&other == this) return true;
    // Takes both mutexes without risk of deadlock, even while another thread compares the same two
    // lists the other way round.
    std::scoped_lock lock(getMutex(), other.getMutex());
    const auto mine = chain_.liveNodes();
    const auto theirs = other.chain_.liveNodes();
    // With both ends given, lists of different length compare as unequal.
    return std::equal(
        mine.begin(), mine.end(), theirs.begin(), theirs.end(),
        [](const Node& left, const Node& right) { return left.value == right.value; });
}

// Local writes. Their timestamp is newer than every node's, so they go right after their anchor.

Datatype::ErrorCode ListImpl::insert(int index, const Value& value) {
    TaskLock lock(*this);
    // A new element is placed after the live node before it. With 3 live nodes, index 3 anchors at
    // the last one and appends, while index 4 finds no anchor and is refused. The subtraction is
    // done in 64 bits so that the smallest int cannot overflow.
    auto* anchor = index == 0 ? &chain_.head() : chain_.liveAt(std::int64_t{index} - 1);
    return anchor ? add(lock, *anchor, value, getNextTimestamp()) : Datatype::INVALID_ARGUMENT;
}

Datatype::ErrorCode ListImpl::pushFront(const Value& value) {
    TaskLock lock(*this);
    const auto timestamp = getNextTimestamp();
    const auto sizeBefore = indexSize();
    const auto code = add(lock, chain_.head(), value, timestamp);
    if (code != Datatype::OK) return code;
    Log::trace("[{}] {} pushFront {}. size({}), CP({})", getClientNum(), getKey(), Stamp{timestamp},
               sizeBefore, getCheckPoint());
    return code;
}

Datatype::ErrorCode ListImpl::pushBack(const Value& value) {
    TaskLock lock(*this);
    auto& anchor = lastLiveOrHead();
    const auto timestamp = getNextTimestamp();
    const auto sizeBefore = indexSize();
    const auto code = add(lock, anchor, value, timestamp);
    if (code != Datatype::OK) return code;
    Log::trace("[{}] {} pushBack {} -> {}. size({}), CP({})", getClientNum(), getKey(),
               Stamp{anchor.key.timestamp}, Stamp{timestamp}, sizeBefore, getCheckPoint());
    return code;
}

// Sends one operation with one timestamp for the whole run. The values are told apart by the
// offset in their keys, starting at 0.
Datatype::ErrorCode ListImpl::pushAll(const std::list<Value>& values) {
    if (!std::all_of(values.begin(), values.end(), std::mem_fn(&Value::isPortable))) {
        return Datatype::INVALID_ARGUMENT;
    }
    TaskLock lock(*this);
    // The run is measured as a whole, so it is refused entirely or not at all: three values of 10
    // bytes need 30 bytes of space.
    if (!datatypeSize_.addable(totalSize(values))) return Datatype::DATATYPE_SIZE_EXCEEDED;
    auto& anchor = lastLiveOrHead();
    const auto timestamp = getNextTimestamp();
    const auto code = store<OperationListAdds>(lock, anchor.key, values, timestamp);
    if (code == Datatype::OK) pushImpl(anchor, timestamp, values);
    return code;
}

Value ListImpl::popFront(ErrorCode& code) {
    TaskLock lock(*this);
    // Returns before a timestamp is taken or code is set, so the caller's code keeps what it held.
    if (!chain_.firstLive()) return {};
    const auto timestamp = getNextTimestamp();
    auto value = pop(lock, *chain_.firstLive(), timestamp, code);
    if (code == Datatype::OK) {
        Log::trace("[{}] {} popFront {}. size({})", getClientNum(), getKey(), Stamp{timestamp},
                   indexSize());
    }
    return value;
}

Value ListImpl::popBack(ErrorCode& code) {
    TaskLock lock(*this);
    if (!chain_.lastLive()) return {};
    const auto timestamp = getNextTimestamp();
    auto value = pop(lock, *chain_.lastLive(), timestamp, code);
    if (code == Datatype::OK) {
        Log::debug("[{}] {} popBack {}. size({})", getClientNum(), getKey(), Stamp{timestamp},
                   indexSize());
    }
    return value;
}

void ListImpl::removeIf(const std::function<bool(const Value&)>& matches, ErrorCode& code) {
    TaskLock lock(*this);
    std::list<HashKey> keys;
    // Collects the keys first and removes later, so the walk over the live nodes is finished
    // before any of them is buried.
    for (const auto& node : chain_.liveNodes()) {
        if (matches(node.value)) keys.push_back(node.key);
    }
    // Nothing matched, so no operation is stored and code is left as it was.
    if (keys.empty()) return;
    const auto timestamp = getNextTimestamp();
    code = store<OperationListRemoves>(lock, keys, timestamp);
    if (code != Datatype::OK) return;
    // The result of find is not tested: this relies on the nodes collected above still being in
    // the chain after the store.
    for (const auto& key : keys) removeImpl(*chain_.find(key), timestamp);
}

// Expects the caller to hold the lock and to choose the anchor. The operation carries the anchor's
// key rather than an index, because an index could mean another place on a client whose list
// differs.
Datatype::ErrorCode ListImpl::add(TaskLock& lock, Node& anchor, const Value& value,
                                  const Timestamp& timestamp) {
    if (!value.isPortable()) return Datatype::INVALID_ARGUMENT;
    if (!datatypeSize_.addable(value.size())) return Datatype::DATATYPE_SIZE_EXCEEDED;
    const auto code = store<OperationListAdd>(lock, anchor.key, value, timestamp);
    if (code == Datatype::OK) pushImpl(anchor, {timestamp}, value);
    return code;
}

Value ListImpl::pop(TaskLock& lock, Node& node, const Timestamp& timestamp, ErrorCode& code) {
    code = store<OperationListRemove>(lock, node.key, timestamp);
    // If the store fails the node stays live, and the empty Value comes with the error in code.
    return code == Datatype::OK ? removeImpl(node, timestamp) : Value();
}

/// Null when the key is taken.
Node* ListImpl::pushImpl(Node& previous, const HashKey& key, const Value& value) {
    auto* added = chain_.insertAfter(previous, {key, /*live=*/true, value});
    // Counted only when the node went in, so an operation that arrives twice does not count its
    // bytes twice.
    if (added) datatypeSize_.add(value.size());
    return added;
}

/// Adds all the values or, when one of their keys is taken, none.
void ListImpl::pushImpl(Node& previous, const Timestamp& timestamp,
                        const std::list<Value>& values) {
    const auto count = static_cast<std::int32_t>(values.size());
    // Looks for every key before inserting any: three values need offsets 0, 1 and 2 to be free.
    // Without this pass a taken key could leave half a run behind.
    for (HashKey key{timestamp}; key.offset < count; ++key.offset) {
        if (chain_.find(key)) return;
    }
    auto* last = &previous;
    std::int32_t offset = 0;
    // Each new node is the anchor of the next, which keeps the values in order. The pass above is
    // why last can be dereferenced.
    for (const auto& value : values) last = pushImpl(*last, {timestamp, offset++}, value);
}

/// Returns the value, which a tombstone has no use for.
Value ListImpl::removeImpl(Node& node, const Timestamp& timestamp) {
    chain_.bury(node);
    node.removedTimestamp = timestamp;
    // Has to precede the move below, after which the node's value no longer tells its size.
    datatypeSize_.subtract(node.value.size());
    return std::move(node.value);
}

// Remote writes

void ListImpl::addRemote(const HashKey& anchor, const Timestamp& timestamp, const Value& value) {
    // The anchor may be a tombstone, so an element can still be placed after one that was removed
    // meanwhile.
    auto* found = chain_.find(anchor);
    if (!found) return;
    // Nodes newer than this write stay in front of it, so clients agree whatever the arrival
    // order. If X of clock 9 already follows anchor A, a Y of clock 7 for the same anchor goes
    // behind X; where Y arrived first, X goes directly after A. Both give A, X, Y.
    auto& previous = chain_.skipNewer(*found, timestamp);
    if (!pushImpl(previous, {timestamp}, value)) return;
    Log::trace("[{}] {} addRemote {} -> {}. size({})", getClientNum(), getKey(),
               Stamp{previous.key.timestamp}, Stamp{timestamp}, indexSize());
}

void ListImpl::addRemote(const HashKey& anchor, const Timestamp& timestamp,
                         const std::list<Value>& values) {
    if (auto* found = chain_.find(anchor)) {
        pushImpl(chain_.skipNewer(*found, timestamp), timestamp, values);
    }
}

void ListImpl::removeRemote(const HashKey& key, const Timestamp& timestamp) {
    if (!removeRemoteImpl(key, timestamp)) return;
    Log::trace("[{}] {} removeRemote {}. size({}), CP({})", getClientNum(), getKey(),
               Stamp{key.timestamp}, chain_.liveCount(), getCheckPoint());
}

void ListImpl::removeRemote(const std::list<HashKey>& keys, const Timestamp& timestamp) {
    std::size_t removed = 0;
    std::string summary;
    for (const auto& key : keys) {
        // The removal stands first in the condition so that it happens at any log level. The count
        // and the summary serve only the trace, so without it removed stays 0 and the method ends
        // below.
        if (!removeRemoteImpl(key, timestamp) || !logger::isAllowed(Config::TRACE)) continue;
        summary += Stamp{key.timestamp}.toString() + " ";
        if (++removed % 100 == 0) summary += fmt::format("\n[{}] ", getClientNum());
    }
    if (removed == 0) return;
    Log::trace("[{}] {} removed {} elements at CP({}). {}", getClientNum(), getKey(), removed,
               getCheckPoint(), summary);
}

/// Whether the node was live. A tombstone keeps the later of its removals.
bool ListImpl::removeRemoteImpl(const HashKey& key, const Timestamp& timestamp) {
    auto* node = chain_.find(key);
    // A live node is removed without comparing timestamps: a removal wins even over a newer set.
    if (node && node->live) {
        removeImpl(*node, timestamp);
        return true;
    }
    // Performance of compaction depends on this timestamp, so keeping the later one keeps the
    // tombstone for as long as its last removal requires.
    if (node && node->wasTouchedBefore(timestamp)) node->removedTimestamp = timestamp;
    return false;
}

void ListImpl::setRemote(const HashKey& key, const Timestamp& timestamp, const Value& value) {
    auto* node = chain_.find(key);
    // A set does not revive a tombstone. With a removal at clock 5 and a set at clock 8, the node
    // ends up removed in either order of arrival.
    if (!node || !node->live || !node->wasTouchedBefore(timestamp)) return;
    datatypeSize_.replace(node->value.size(), value.size());
    node->value = value;
    // On a live node this field holds the time of the last set, which the next set is compared
    // with.
    node->removedTimestamp = timestamp;
}

// Snapshots and compaction

ByteArray ListImpl::packSnapshot() const {
    Packer packer;
    // The second count includes the tombstones, which are packed too, so that the receiver can
    // still resolve operations that refer to them.
    packer.writeCount(chain_.liveCount()).writeCount(chain_.nodeCount());
    for (auto* node = NodeChain::next(chain_.head()); node; node = NodeChain::next(*node)) {
        packer.writeData(node->getMetaBytes());
        if (node->live) packer.writeValue(node->value);
    }
    return packer.take();
}

std::int64_t ListImpl::checkSnapshot(const ByteArray& snapshot) const {
    return latestLamportOf(decodeSnapshot(snapshot));
}

void ListImpl::setSnapshot(const ByteArray& snapshot, BaseUpdateParam*, bool) {
    // Assigned only after decoding has succeeded. The byte count is then rebuilt from zero,
    // because the old one belongs to the replaced chain.
    chain_ = decodeSnapshot(snapshot);
    datatypeSize_.reset();
    for (const auto& node : chain_.liveNodes()) datatypeSize_.add(node.value.size());
}

std::int64_t ListImpl::getLatestLamport() const { return latestLamportOf(chain_); }

bool ListImpl::Iterator::hasNext() {
    std::lock_guard lock(list_.getMutex());
    return NodeChain::liveAfter(adjustPositionAsLiveOrHead()) != nullptr;
}

Value ListImpl::Iterator::next() {
    std::lock_guard lock(list_.getMutex());
    auto* following = NodeChain::liveAfter(adjustPositionAsLiveOrHead());
    if (!following) return {};
    // Remembers a key and a rank instead of a pointer, since the node may be erased before the
    // next call.
    position_ = following->key;
    liveBefore_ = NodeChain::liveRank(*following);
    return following->value;
}

// Finds where to continue after changes to the list; the caller holds the lock. A position that
// became a tombstone steps back to the live node before it: at b in a, b, c with b removed, it
// returns a, and the walk goes on with c.
Node& ListImpl::Iterator::adjustPositionAsLiveOrHead() {
    auto& chain = list_.chain_;
    auto* position = chain.find(position_);
    if (!position) {
        // The key is gone, so the rank has to do. It counts the live nodes up to and including the
        // position, hence the minus 1, and 0 stands for the head. If the list became too short,
        // its end is used.
        position = liveBefore_ == 0 ? &chain.head() : chain.liveAt(liveBefore_ - 1);
        if (!position) position = &list_.lastLiveOrHead();
    } else if (!position->live) {
        position = &chain.liveBefore(*position);
    }
    position_ = position->key;
    liveBefore_ = NodeChain::liveRank(*position);
    return *position;
}

void ListImpl::performCompaction(std::int16_t epoch) {
    Log::debug("{} performs compaction", getKey());
    // With epoch 4, a tombstone last removed in epoch 4 goes and one from epoch 5 stays.
    // Afterwards an addRemote anchored at an erased node is ignored.
    chain_.eraseTombstones(
        [epoch](const Node& node) { return node.removedTimestamp.getEpoch() <= epoch; });
}

std::string ListImpl::doToString(const std::string& indent, bool verbose) const {
    auto text = fmt::format("Size : {}", chain_.liveCount());
    if (!verbose) return text;
    text += "\n" + indent + "Entries : [";
    for (const auto& node : chain_.liveNodes())
        text += indent + "\t[" + node.value.toString() + "]\n";
    return text + indent + "]";
}

}  // namespace mirelto
