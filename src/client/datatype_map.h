#pragma once

#include <list>
#include <map>
#include <mutex>
#include <string>

#include "core/uuid.h"
#include "datatype/datatype_helper.h"

namespace mirelto {

/// A client's datatypes by key and by UUID. No other lock is taken under its mutex.
class DatatypeMap {
public:
    /// False when the key is taken. A UUID that is known already goes on naming its first key.
    bool insert(const std::string& key, const UUID& uuid, DatatypePtr datatype);
    /// False when the key is unknown. A UUID that named it names `successor`, if one is given.
    bool erase(const std::string& key, const std::string& successor = "");
    bool updateUuid(const UUID& oldUuid, const UUID& newUuid);
    void clear();

    /// These give null when there is none. The UUID counts only when the key is empty.
    DatatypePtr find(const std::string& key) const;
    DatatypePtr find(const std::string& key, const UUID& uuid) const;

    /// Every datatype in key order, rotated to begin at the first of `previous` that is still here.
    std::list<DatatypePtr> toList(const std::list<DatatypePtr>& previous = {}) const;
    std::string toString(const std::string& prefix) const;

private:
    struct DatatypeMapElement {
        DatatypePtr datatype;
        UUID uuid;
    };

    mutable std::recursive_mutex mutex_;
    std::map<std::string, DatatypeMapElement> keyMap_;
    std::map<UUID, std::string> uuidMap_;
};

}  // namespace mirelto
