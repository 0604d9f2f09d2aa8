/*
 * Keeps a replicated map in which the write with the later timestamp wins. A removed key stays in
 * entries_ as a tombstone with a void value, because its timestamp still has to beat older puts. A
 * local write checks that it is allowed, stores an operation, and changes the entry only if that
 * succeeds; a remote write compares timestamps instead. Both go through change and assign, which
 * keep liveCount_ and datatypeSize_ in step with the entries. findLive and the other helpers that
 * take no lock rely on the caller's.
 */
#include "datatype/impl/map_impl.h"

#include <algorithm>

#include "datatype/impl/map_operations.h"
#include "datatype/operation_factory.h"
#include "logging/logger.h"
#include "util/wrapping.h"

namespace mirelto {
namespace {

using Log = Logger<MapImpl>;

const OperationRegisterer<OperationMapPut, OperationMapPuts, OperationMapRemove,
                          OperationMapRemoves>
    INSTANCE;

/// In a snapshot a void value means a removed key, so peers could not read one back.
bool isWritable(const Value& key, const Value& value) {
    return !value.isNull() && key.isPortable() && value.isPortable();
}

// A key that is dead on both sides yields REMOVED as well, so callers that report changes filter
// that case out first.
MapEntryTransition transitionOf(bool liveBefore, bool liveNow) {
    if (!liveNow) return MapEntryTransition::REMOVED;
    return liveBefore ? MapEntryTransition::UPDATED : MapEntryTransition::ADDED;
}

void addChange(BaseMapUpdateParam* param, const Value& key, bool existedBefore) {
    if (param) param->put(key, existedBefore);
}

// Reads the service's form: a count, then timestamp, key and value for each entry. A count of zero
// or below gives an empty list.
std::vector<std::pair<Value, Slot>> decodeServiceForm(const ByteArray& snapshot) {
    std::vector<std::pair<Value, Slot>> items;
    Unpacker unpacker(snapshot);
    for (auto count = unpacker.readInt(); count > 0; --count) {
        const auto timestamp = unpacker.readTimestamp();
        // Read in a statement of its own: as arguments of one call, the key and the value could be
        // read in either order.
        auto key = unpacker.readValue();
        items.emplace_back(std::move(key), Slot{unpacker.readValue(), timestamp});
    }
    return items;
}

}  // namespace

// Reads

std::size_t MapImpl::size() const {
    std::lock_guard lock(getMutex());
    return liveCount_;
}

DatatypeSize MapImpl::getDatatypeSize() const {
    std::lock_guard lock(getMutex());
    return datatypeSize_;
}

std::int64_t MapImpl::getVersion() const {
    std::lock_guard lock(getMutex());
    return getLamport();
}

std::shared_ptr<Value> MapImpl::getWithVersion(const Value& key, std::int64_t& version) const {
    std::lock_guard lock(getMutex());
    const auto* entry = findLive(key);
    if (!entry) return nullptr;
    version = entry->version;
    return std::make_shared<Value>(entry->value);
}

bool MapImpl::containsKey(const Value& key) const {
    std::lock_guard lock(getMutex());
    return findLive(key) != nullptr;
}

bool MapImpl::containsValue(const Value& value) const {
    std::lock_guard lock(getMutex());
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& pair) {
        return pair.second.isLive() && pair.second.value == value;
    });
}

std::vector<std::pair<Value, Value>> MapImpl::copyPairs() const {
    std::lock_guard lock(getMutex());
    std::vector<std::pair<Value, Value>> pairs;
    for (const auto& [key, entry] : entries_) {
        if (entry.isLive()) pairs.emplace_back(key, entry.value);
    }
    return pairs;
}

// Gives only the last transition. A key added at version 11 and put again at 12 is UPDATED when
// asked about version 10. ABSENT also covers a removed key whose entry was compacted.
MapEntryTransition MapImpl::isUpdated(const Value& key, std::int64_t version) const {
    std::lock_guard lock(getMutex());
    const auto found = entries_.find(key);
    if (found == entries_.end()) return MapEntryTransition::ABSENT;
    return found->second.version > version ? found->second.transition
                                           : MapEntryTransition::UNCHANGED;
}

// Removed keys are listed too while their entries remain. For version 10, an entry at 10 is left
// out and one at 11 is listed.
std::vector<Value> MapImpl::getUpdatedEntries(std::int64_t version, bool includeOwn) const {
    std::lock_guard lock(getMutex());
    std::vector<Value> keys;
    for (const auto& [key, entry] : entries_) {
        const bool own = entry.timestamp.getClientNum() == getClientNum();
        if (entry.version > version && (includeOwn || !own)) keys.push_back(key);
    }
    return keys;
}

// The pointer leads into entries_, so use it only under the lock and before that entry is erased.
const MapEntry* MapImpl::findLive(const Value& key) const {
    const auto found = entries_.find(key);
    return found != entries_.end() && found->second.isLive() ? &found->second : nullptr;
}

// An absent or removed key takes up nothing, so a put over it is weighed as wholly new.
std::size_t MapImpl::liveSize(const Value& key) const {
    const auto* entry = findLive(key);
    return entry ? entry->value.size() : 0;
}

// Local writes. Their version is the clock of the operation that `store` is about to make.

Datatype::ErrorCode MapImpl::put(const Value& key, const Value& value) {
    if (!isWritable(key, value)) return Datatype::INVALID_ARGUMENT;
    TaskLock lock(*this);
    if (!datatypeSize_.replaceable(liveSize(key), value.size())) {
        return Datatype::DATATYPE_SIZE_EXCEEDED;
    }
    Slot write{value, getNextTimestamp()};
    const auto version = getNextVersion();
    const auto code = store<OperationMapPut>(lock, key, write);
    // entries_[key] creates a blank entry for a new key, so it is reached only once the operation
    // has been stored.
    if (code == Datatype::OK) change(entries_[key], std::move(write), version);
    return code;
}

Datatype::ErrorCode MapImpl::putAll(const std::map<Value, Value>& pairs) {
    for (const auto& [key, value] : pairs) {
        if (!isWritable(key, value)) return Datatype::INVALID_ARGUMENT;
    }
    TaskLock lock(*this);
    // A scratch copy of the tally, so a refusal leaves the real one alone. Room is checked after
    // each pair in key order: with 5 bytes left, a first value that grows by 8 is refused even if
    // a later one shrinks by 10.
    auto running = datatypeSize_;
    for (const auto& [key, value] : pairs) {
        running.replace(liveSize(key), value.size());
        if (running.getAvailableSpace() < 0) return Datatype::DATATYPE_SIZE_EXCEEDED;
    }
    const auto timestamp = getNextTimestamp();
    const auto version = getNextVersion();
    const auto code = store<OperationMapPuts>(lock, pairs, timestamp);
    if (code != Datatype::OK) return code;
    for (const auto& [key, value] : pairs) change(entries_[key], {value, timestamp}, version);
    return code;
}

Datatype::ErrorCode MapImpl::remove(const Value& key) {
    TaskLock lock(*this);
    // Removing a key that is not live succeeds without an operation.
    if (!findLive(key)) return Datatype::OK;
    const auto timestamp = getNextTimestamp();
    const auto version = getNextVersion();
    const auto code = store<OperationMapRemove>(lock, key, timestamp);
    if (code != Datatype::OK) {
        Log::warn("[{}] {} failed to delete element whose key is '{}'", getClientNum(), getKey(),
                  key);
        return code;
    }
    change(entries_[key], {Value(), timestamp}, version);
    Log::trace("[{}] {} removed entry whose key is '{}'. executed by itself", getClientNum(),
               getKey(), key);
    return code;
}

Datatype::ErrorCode MapImpl::removeAll(const std::list<Value>& keys) {
    auto live = keys;
    // unique drops only neighbouring duplicates, hence the sort: b, a, b becomes a, b.
    live.sort();
    live.unique();
    TaskLock lock(*this);
    live.remove_if([this](const Value& key) { return !findLive(key); });
    const auto code = removeLive(lock, live);
    if (code != Datatype::OK)
        Log::warn("[{}] {} failed to delete elements", getClientNum(), getKey());
    return code;
}

// Removes the live keys by name instead of wiping the map, so a peer's new key that has not
// arrived here yet is not touched by the operation.
Datatype::ErrorCode MapImpl::clear() {
    TaskLock lock(*this);
    std::list<Value> live;
    for (const auto& [key, entry] : entries_) {
        if (entry.isLive()) live.push_back(key);
    }
    const auto code = removeLive(lock, live);
    if (code != Datatype::OK) Log::warn("[{}] {} failed to clear Map", getClientNum(), getKey());
    return code;
}

// The caller holds the lock and passes live keys without duplicates. An empty list is a success
// that stores nothing; otherwise one operation, timestamp and version cover all the keys.
Datatype::ErrorCode MapImpl::removeLive(TaskLock& lock, const std::list<Value>& keys) {
    if (keys.empty()) return Datatype::OK;
    const auto timestamp = getNextTimestamp();
    const auto version = getNextVersion();
    const auto code = store<OperationMapRemoves>(lock, keys, timestamp);
    if (code != Datatype::OK) return code;
    for (const auto& key : keys) change(entries_[key], {Value(), timestamp}, version);
    Log::trace("[{}] {} removed {} elements. executed by itself", getClientNum(), getKey(),
               keys.size());
    return code;
}

std::int64_t MapImpl::getNextVersion() const {
    return util::wrappingAdd<std::int64_t>(getLamport(), 1);
}

// Both tallies are worked out from the old entry, so they must be updated before it is
// overwritten. The difference in liveness is 1 for a new or revived key, 0 for a replaced value
// and -1 for a removal.
void MapImpl::assign(MapEntry& entry, MapEntry replacement) {
    liveCount_ += replacement.isLive() - entry.isLive();
    datatypeSize_.replace(entry.value.size(), replacement.value.size());
    entry = std::move(replacement);
}

void MapImpl::change(MapEntry& entry, Slot write, std::int64_t version) {
    const auto transition = transitionOf(entry.isLive(), !write.value.isNull());
    assign(entry, {std::move(write), version, transition});
}

// Erases an entry only if it is dead, its version is at or below the given one and its epoch is
// old enough. With version 20, a tombstone at 21 stays, so a caller who has seen 20 can still
// learn of that removal. A failed update at the end does not bring erased entries back.
bool MapImpl::compact(std::int64_t version) {
    std::lock_guard lock(getMutex());
    if (getState() != ExtendedState::ATTACHED) return false;
    const auto before = entries_.size();
    for (auto at = entries_.begin(); at != entries_.end();) {
        const auto& entry = at->second;
        const bool expired = !entry.isLive() && entry.version <= version &&
                             entry.timestamp.getEpoch() <= getEpochToBeCompacted();
        at = expired ? entries_.erase(at) : std::next(at);
    }
    if (!updateDatatype()) {
        Log::debug("[{}] {} failed to perform compaction", getClientNum(), getKey());
        return false;
    }
    Log::debug(
        "[{}] {} performed compaction. cleaned up {} elements. {} entries are live out of {}",
        getClientNum(), getKey(), before - entries_.size(), liveCount_, entries_.size());
    return true;
}

// Remote writes

void MapImpl::putRemote(const Value& key, const Value& value, const Timestamp& timestamp,
                        std::int64_t version, BaseMapUpdateParam* param) {
    // A new entry has no earlier write to compare with, so isNew skips the timestamp test. For a
    // known key, a put at 7 leaves an entry written at 9 as it is.
    const auto [at, isNew] = entries_.try_emplace(key);
    auto& entry = at->second;
    if (!isNew && !entry.losesTo(timestamp)) return;
    // Recorded first, since change overwrites the liveness that it reports.
    addChange(param, key, entry.isLive());
    change(entry, {value, timestamp}, version);
}

void MapImpl::removeRemote(const Value& key, const Timestamp& timestamp, std::int64_t version,
                           BaseMapUpdateParam* param) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        Log::error(
            "[{}] {} seems to be corrupted. Removing element that does not have Timestamp. "
            "executed by other client.",
            getClientNum(), getKey());
        return;
    }
    auto& entry = found->second;
    // Removals at 5 and 9 leave the timestamp at 9 in either order, so a put at 7 then fails the
    // same test in putRemote. A removal that meets a tombstone moves only the timestamp; version
    // and transition stay, as readers see no change.
    if (!entry.losesTo(timestamp)) return;
    if (entry.isLive()) {
        addChange(param, key, true);
        change(entry, {Value(), timestamp}, version);
        Log::trace("[{}] {} removed entry whose key is '{}'. executed by other client",
                   getClientNum(), getKey(), key);
    } else {
        // A put between the two removals must lose here as it does where it arrived first.
        entry.timestamp = timestamp;
        Log::trace(
            "[{}] {} could not remove entry whose key is '{}' because it does not exist. executed "
            "by other client",
            getClientNum(), getKey(), key);
    }
}

// Compares the liveness noted for each key with the liveness now. A key that is dead at both ends,
// as after a put and a removal within one update, is not reported.
void MapImpl::finalizeParam(BaseUpdateParam& param) {
    auto* changes = dynamic_cast<BaseMapUpdateParam*>(&param);
    if (!changes) return;
    for (const auto& [key, existed] : std::map(changes->getExistences())) {
        const bool exists = findLive(key) != nullptr;
        if (existed || exists) changes->onChange(key, transitionOf(existed, exists));
    }
    changes->clear();
}

// Snapshots

ByteArray MapImpl::packSnapshot() const {
    // Unlike the service's form, this one keeps versions and transitions. Removed keys go in as
    // well, so that their timestamps survive a restore. setSnapshotByRestoring reads the fields in
    // this order.
    Packer packer;
    packer.writeCount(entries_.size());
    for (const auto& [key, entry] : entries_) {
        packer.writeValue(key)
            .writeTimestamp(entry.timestamp)
            .writeLong(entry.version)
            .writeByte(static_cast<std::int8_t>(entry.transition))
            .writeValue(entry.value);
    }
    return packer.take();
}

std::int64_t MapImpl::checkSnapshot(const ByteArray& snapshot) const {
    std::int64_t latest = 0;
    for (const auto& item : decodeServiceForm(snapshot))
        latest = std::max(latest, item.second.timestamp.getLamport());
    return latest;
}

void MapImpl::setSnapshot(const ByteArray& snapshot, BaseUpdateParam* param, bool serverForm) {
    const auto trace = [this](const char* step) {
        Log::trace("[{}] {} {} snapshot. current size : {}/{}", getClientNum(), getKey(), step,
                   liveCount_, entries_.size());
    };
    trace("is updating");
    if (serverForm) {
        setSnapshotAndRevision(snapshot, dynamic_cast<BaseMapUpdateParam*>(param));
        trace("has applied");
    } else {
        setSnapshotByRestoring(snapshot);
        trace("has restored");
    }
}

// The tallies are zeroed together with the entries, so that assign can build them up again from
// nothing.
MapImpl::Entries MapImpl::takeEntries() {
    liveCount_ = 0;
    datatypeSize_.reset();
    return std::exchange(entries_, {});
}

void MapImpl::setSnapshotByRestoring(const ByteArray& snapshot) {
    takeEntries();
    Unpacker unpacker(snapshot);
    for (auto count = unpacker.readInt(); count > 0; --count) {
        // packSnapshot wrote the keys in the order of entries_, so each one belongs at the end,
        // which the hint says.
        auto& entry = entries_.try_emplace(entries_.end(), unpacker.readValue())->second;
        const auto timestamp = unpacker.readTimestamp();
        const auto version = unpacker.readLong();
        const auto transition = static_cast<MapEntryTransition>(unpacker.readByte());
        assign(entry, {{unpacker.readValue(), timestamp}, version, transition});
    }
}

/// Afterwards every key has the service's value and timestamp, so that our unacknowledged writes,
/// replayed next, meet what they will meet on every other replica. Only the versions and the
/// change records remember what was here before.
void MapImpl::setSnapshotAndRevision(const ByteArray& snapshot, BaseMapUpdateParam* param) {
    auto items = decodeServiceForm(snapshot);
    auto old = takeEntries();
    for (auto& [key, slot] : items) {
        // extract moves the entry out of the old map, so what is left there after the loop are the
        // keys that the service does not hold.
        const auto known = old.extract(key);
        const bool wasLive = known && known.mapped().isLive();
        MapEntry entry{std::move(slot), getLamport()};
        entry.transition = transitionOf(wasLive, entry.isLive());

        // Two tombstones count as unchanged whatever their timestamps. Two live entries do unless
        // the service's write is the later one: 5 here against 8 there is a change, while 9 here
        // against 5 is not, as our later write is still to be replayed.
        const bool unchanged = known && wasLive == entry.isLive() &&
                               !(wasLive && known.mapped().losesTo(entry.timestamp));
        if (unchanged) {
            entry.version = known.mapped().version;
            entry.transition = known.mapped().transition;
        } else if (wasLive || entry.isLive()) {
            addChange(param, key, wasLive);
        }
        assign(entries_[std::move(key)], std::move(entry));
    }
    // Keys that the service lacks stay as tombstones, so readers can still learn of the removal by
    // version. The minimum timestamp lets a later put win, as it would on a replica without the
    // entry. The tallies need no change, since takeEntries reset them and these entries all end up
    // dead.
    for (auto& [key, entry] : old) {
        if (entry.isLive()) {
            addChange(param, key, true);
            entry = {Slot(), getLamport(), MapEntryTransition::REMOVED};
        }
        entry.timestamp = Timestamp::minimum();
    }
    // The loop above extracted the shared keys, so no key is in both maps and merge moves every
    // entry across.
    entries_.merge(old);
}

std::int64_t MapImpl::getLatestLamport() const {
    std::int64_t latest = 0;
    for (const auto& entry : entries_)
        latest = std::max(latest, entry.second.timestamp.getLamport());
    return latest;
}

std::string MapImpl::doToString(const std::string& indent, bool verbose) const {
    // Two live keys and three tombstones show as 2/5, while the verbose list holds the live ones
    // only.
    auto text = fmt::format("Size : {}/{}\nContentSize : {}", liveCount_, entries_.size(),
                            datatypeSize_.getContentSize());
    if (!verbose) return text;
    text += "\n" + indent + "Entries : [";
    for (const auto& [key, value] : copyPairs()) {
        text += fmt::format("{}\t[{}, {}]\n", indent, key.toString(), value.toString());
    }
    return text + indent + "]";
}

}  // namespace mirelto
