#include "client/datatype_map.h"

#include "datatype/datatype_impl.h"

namespace mirelto {

bool DatatypeMap::insert(const std::string& key, const UUID& uuid, DatatypePtr datatype) {
    std::lock_guard lock(mutex_);
    if (!keyMap_.emplace(key, DatatypeMapElement{std::move(datatype), uuid}).second) return false;
    uuidMap_.emplace(uuid, key);
    return true;
}

bool DatatypeMap::erase(const std::string& key, const std::string& successor) {
    std::lock_guard lock(mutex_);
    const auto erased = keyMap_.extract(key);
    if (!erased) return false;
    if (successor.empty()) {
        uuidMap_.erase(erased.mapped().uuid);
    } else {
        uuidMap_[erased.mapped().uuid] = successor;
    }
    return true;
}

bool DatatypeMap::updateUuid(const UUID& oldUuid, const UUID& newUuid) {
    std::lock_guard lock(mutex_);
    const auto entry = uuidMap_.extract(oldUuid);
    if (!entry) return false;
    keyMap_.at(entry.mapped()).uuid = newUuid;
    uuidMap_[newUuid] = entry.mapped();
    return true;
}

void DatatypeMap::clear() {
    std::lock_guard lock(mutex_);
    keyMap_.clear();
    uuidMap_.clear();
}

DatatypePtr DatatypeMap::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = keyMap_.find(key);
    return found == keyMap_.end() ? nullptr : found->second.datatype;
}

DatatypePtr DatatypeMap::find(const std::string& key, const UUID& uuid) const {
    if (!key.empty()) return find(key);
    std::lock_guard lock(mutex_);
    const auto found = uuidMap_.find(uuid);
    return found == uuidMap_.end() ? nullptr : find(found->second);
}

std::list<DatatypePtr> DatatypeMap::toList(const std::list<DatatypePtr>& previous) const {
    std::lock_guard lock(mutex_);
    auto start = keyMap_.end();
    for (const auto& datatype : previous) {
        start = keyMap_.find(datatype->getKey());
        if (start != keyMap_.end()) break;
    }
    std::list<DatatypePtr> rotated;
    for (auto at = start; at != keyMap_.end(); ++at) rotated.push_back(at->second.datatype);
    for (auto at = keyMap_.begin(); at != start; ++at) rotated.push_back(at->second.datatype);
    return rotated;
}

std::string DatatypeMap::toString(const std::string& prefix) const {
    const auto datatypes = toList();
    auto text = "Datatypes(" + std::to_string(datatypes.size()) + ") : [\n";
    for (const auto& datatype : datatypes)
        text += prefix + "\t" + datatype->getImpl()->toString("\t\t") + "\n";
    return text + prefix + "]";
}

}  // namespace mirelto
