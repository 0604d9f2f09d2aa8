#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "mirelto/callbacks.h"
#include "mirelto/replayer.h"
#include "mirelto/type_info.h"

namespace mirelto {

class BaseMap;

enum class MapEntryTransition : int {
    ADDED = 0,
    UPDATED = 1,
    REMOVED = 2,
    UNCHANGED = 3,
    ABSENT = 4
};

/// Collects the keys that one reply touches. The map then calls `onChange` once for each key
/// whose state before and after the reply makes a difference.
class MIRELTO_API BaseMapUpdateParam : public BaseUpdateParam {
public:
    /// The first record of a key stays.
    void put(const Value& key, bool existedBefore) { existences_.try_emplace(key, existedBefore); }
    const std::map<Value, bool>& getExistences() const { return existences_; }
    void clear() { existences_.clear(); }

    virtual void onChange(const Value& key, MapEntryTransition transition) = 0;

private:
    std::map<Value, bool> existences_;
};

template <>
class MIRELTO_API UpdateParam<BaseMap> : public BaseMapUpdateParam {
public:
    using Change = std::pair<Value, MapEntryTransition>;

    explicit UpdateParam(const std::shared_ptr<Datatype>& datatype);

    std::shared_ptr<BaseMap> getDatatype() const { return datatype_; }
    /// The keys that were added, updated or removed, in key order.
    const std::vector<Change>& getChanges() const { return changes_; }

private:
    void onChange(const Value& key, MapEntryTransition transition) override;

    std::shared_ptr<BaseMap> datatype_;
    std::vector<Change> changes_;
};

/// A replicated ordered map. For each key, the put or removal with the later timestamp wins.
class MIRELTO_API BaseMap : public TypedDatatype<BaseMap> {
public:
    static constexpr std::int8_t TYPE_NUM = 5;

    /// See `MireltoClient::getDatatype`. The result is a `Map` of those types; one with `Time`
    /// values is of the class with `std::string` values.
    static std::shared_ptr<Datatype> getInstance(const std::shared_ptr<MireltoClient>& client,
                                                 const std::string& key, std::int8_t keyType,
                                                 std::int8_t valueType, ErrorCode& code);
    static std::shared_ptr<DatatypeReplayer> getReplayer(
        const std::shared_ptr<MireltoClient>& client, const std::string& key, std::int8_t keyType,
        std::int8_t valueType);

    bool empty() const { return size() == 0; }
    std::size_t size() const;
    /// The bytes of its values, without the keys, and what `Config::getMaxDatatypeSize` leaves.
    std::int64_t getContentSize() const;
    std::int64_t getAvailableSpace() const;

    /// A copy of the value, or null.
    std::shared_ptr<Value> get(const Value& key) const;
    bool containsKey(const Value& key) const;
    bool containsValue(const Value& value) const;
    /// Visits a copy of the pairs on the calling thread; the visitor may call the library.
    void forEach(const std::function<void(const Value& key, const Value& value)>& visitor) const;

    /// A void value, which snapshots use for a removed key, answers `INVALID_ARGUMENT`.
    void put(const Value& key, const Value& value, ErrorCode& code);
    void putAll(const std::map<Value, Value>& pairs, ErrorCode& code);
    /// These answer `OK` also when there is nothing to remove.
    void remove(const Value& key, ErrorCode& code);
    void removeAll(const std::list<Value>& keys, ErrorCode& code);
    void clear(ErrorCode& code);
    using Datatype::remove;

    /// The present moment of this replica, for asking later what has changed since.
    std::int64_t getVersion() const;
    /// As `get`; for a key that is present it also gives the version of its last change.
    std::shared_ptr<Value> getWithVersion(const Value& key, std::int64_t& version) const;
    /// Whether the key was added, updated or removed after `version`.
    bool isUpdated(const Value& key, std::int64_t version) const;
    /// Those keys; without `includeOwn`, only those last changed by another client.
    std::vector<Value> getUpdatedEntries(std::int64_t version, bool includeOwn) const;

    /// Forgets keys that were removed by `version` and at least four epochs ago.
    /// False when the map is not attached, or the result could not be stored.
    bool performCompaction(std::int64_t version);

protected:
    explicit BaseMap(std::string key);
};

/// `K` is `Value`, `int`, `int64_t`, `double`, `std::string` or `Time`.
template <typename K, typename V>
class MIRELTO_API Map final : public BaseMap {
    static_assert(!std::is_same_v<V, Time>, "Obtain a map of Time values from BaseMap");

public:
    using BaseMap::getInstance;
    static std::shared_ptr<Map> getInstance(const std::shared_ptr<MireltoClient>& client,
                                            const std::string& key, ErrorCode& code) {
        return std::static_pointer_cast<Map>(
            getInstance(client, key, Type<K>::value, Type<V>::value, code));
    }

    /// A map that belongs to no client.
    explicit Map(std::string key) : BaseMap(std::move(key)) {}
    static std::shared_ptr<Datatype> newInstance(const std::string& key, const TypeInfo*) {
        return std::make_shared<Map>(key);
    }
};

}  // namespace mirelto
