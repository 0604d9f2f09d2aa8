/*
 * Gives callers the public face of the map and leaves the work to the MapImpl that the constructor
 * creates. Reads return copies, and writes hand their result back through the code argument, which
 * is overwritten on success as well. An UpdateParam collects the key and transition of each change
 * in the order in which onChange is called.
 */
#include "mirelto/map.h"

#include "datatype/datatype_factory.h"
#include "datatype/impl/map_impl.h"

namespace mirelto {
namespace {

// Nothing reads the constant; it exists so that the registration runs while static objects are
// initialised.
[[maybe_unused]] const auto REGISTERED =
    DatatypeFactory::registerDatatypeWithKeys<Map, Value, int, std::int64_t, double, std::string,
                                              Time>();

// The cast is unchecked and rests on the constructor below, which gives the base a MapImpl.
MapImpl& implOf(const BaseMap& map) { return static_cast<MapImpl&>(*map.getImpl()); }

}  // namespace

UpdateParam<BaseMap>::UpdateParam(const std::shared_ptr<Datatype>& datatype)
    : datatype_(std::static_pointer_cast<BaseMap>(datatype)) {}

void UpdateParam<BaseMap>::onChange(const Value& key, MapEntryTransition transition) {
    changes_.emplace_back(key, transition);
}

BaseMap::BaseMap(std::string key) : TypedDatatype(std::make_unique<MapImpl>(std::move(key))) {}

std::size_t BaseMap::size() const { return implOf(*this).size(); }

std::int64_t BaseMap::getContentSize() const {
    return implOf(*this).getDatatypeSize().getContentSize();
}

std::int64_t BaseMap::getAvailableSpace() const {
    return implOf(*this).getDatatypeSize().getAvailableSpace();
}

std::shared_ptr<Value> BaseMap::get(const Value& key) const {
    std::int64_t version = 0;
    return getWithVersion(key, version);
}

bool BaseMap::containsKey(const Value& key) const { return implOf(*this).containsKey(key); }
bool BaseMap::containsValue(const Value& value) const { return implOf(*this).containsValue(value); }

// Visits a copy, and copyPairs has let go of its lock before the visitor runs. Changes made by the
// visitor do not show in this pass.
void BaseMap::forEach(const std::function<void(const Value&, const Value&)>& visitor) const {
    for (const auto& [key, value] : implOf(*this).copyPairs()) visitor(key, value);
}

void BaseMap::put(const Value& key, const Value& value, ErrorCode& code) {
    code = implOf(*this).put(key, value);
}

void BaseMap::putAll(const std::map<Value, Value>& pairs, ErrorCode& code) {
    code = implOf(*this).putAll(pairs);
}

void BaseMap::remove(const Value& key, ErrorCode& code) { code = implOf(*this).remove(key); }

void BaseMap::removeAll(const std::list<Value>& keys, ErrorCode& code) {
    code = implOf(*this).removeAll(keys);
}

void BaseMap::clear(ErrorCode& code) { code = implOf(*this).clear(); }

std::int64_t BaseMap::getVersion() const { return implOf(*this).getVersion(); }

// The version is left as it was when the key is not live, so go by the null result.
std::shared_ptr<Value> BaseMap::getWithVersion(const Value& key, std::int64_t& version) const {
    return implOf(*this).getWithVersion(key, version);
}

// A key removed after the version counts as updated; one without an entry does not.
bool BaseMap::isUpdated(const Value& key, std::int64_t version) const {
    const auto transition = implOf(*this).isUpdated(key, version);
    return transition != MapEntryTransition::UNCHANGED && transition != MapEntryTransition::ABSENT;
}

std::vector<Value> BaseMap::getUpdatedEntries(std::int64_t version, bool includeOwn) const {
    return implOf(*this).getUpdatedEntries(version, includeOwn);
}

bool BaseMap::performCompaction(std::int64_t version) { return implOf(*this).compact(version); }

}  // namespace mirelto
