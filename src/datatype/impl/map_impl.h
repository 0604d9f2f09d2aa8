#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datatype/datatype_impl.h"
#include "datatype/impl/datatype_size.h"
#include "datatype/impl/slot.h"
#include "mirelto/map.h"

namespace mirelto {

/// What a map knows of one key. With a void value it is a tombstone, which stays so that an older
/// put cannot bring the key back.
struct MapEntry : Slot {
    std::int64_t version = 0;  // This replica's clock when the key last changed.
    MapEntryTransition transition = MapEntryTransition::REMOVED;

    bool isLive() const { return !value.isNull(); }
};

/// The engine object of `BaseMap`.
class MapImpl final : public DatatypeImpl {
public:
    static constexpr char LOG_TAG[] = "Map";

    using DatatypeImpl::DatatypeImpl;

    // These take the mutex.
    std::size_t size() const;
    DatatypeSize getDatatypeSize() const;
    std::int64_t getVersion() const;
    std::shared_ptr<Value> getWithVersion(const Value& key, std::int64_t& version) const;
    bool containsKey(const Value& key) const;
    bool containsValue(const Value& value) const;
    std::vector<std::pair<Value, Value>> copyPairs() const;
    MapEntryTransition isUpdated(const Value& key, std::int64_t version) const;
    std::vector<Value> getUpdatedEntries(std::int64_t version, bool includeOwn) const;

    ErrorCode put(const Value& key, const Value& value);
    ErrorCode putAll(const std::map<Value, Value>& pairs);
    ErrorCode remove(const Value& key);
    ErrorCode removeAll(const std::list<Value>& keys);
    ErrorCode clear();
    bool compact(std::int64_t version);

    // The engine holds the mutex for these.
    void putRemote(const Value& key, const Value& value, const Timestamp& timestamp,
                   std::int64_t version, BaseMapUpdateParam* param);
    void removeRemote(const Value& key, const Timestamp& timestamp, std::int64_t version,
                      BaseMapUpdateParam* param);

    std::int8_t getTypeNum() const override { return BaseMap::TYPE_NUM; }
    std::string getTypeAsString() const override { return "Map" + getTypeInfo().toString(); }
    ByteArray packSnapshot() const override;
    std::int64_t checkSnapshot(const ByteArray& snapshot) const override;
    void setSnapshot(const ByteArray& snapshot, BaseUpdateParam* param, bool serverForm) override;
    std::int64_t getLatestLamport() const override;

private:
    using Entries = std::map<Value, MapEntry>;

    void finalizeParam(BaseUpdateParam& param) override;
    std::string doToString(const std::string& indent, bool verbose) const override;

    const MapEntry* findLive(const Value& key) const;
    std::size_t liveSize(const Value& key) const;
    std::int64_t getNextVersion() const;
    /// The one place where a value changes, so that the count and the size follow.
    void assign(MapEntry& entry, MapEntry replacement);
    /// Puts `write`, or removes when its value is void.
    void change(MapEntry& entry, Slot write, std::int64_t version);
    ErrorCode removeLive(TaskLock& lock, const std::list<Value>& keys);
    Entries takeEntries();
    void setSnapshotByRestoring(const ByteArray& snapshot);
    void setSnapshotAndRevision(const ByteArray& snapshot, BaseMapUpdateParam* param);

    Entries entries_;
    std::size_t liveCount_ = 0;
    DatatypeSize datatypeSize_;
};

}  // namespace mirelto
