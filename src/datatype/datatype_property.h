#pragma once

#include <cstddef>
#include <utility>

#include "core/access_control.h"

namespace mirelto {

/// Who owns a datatype, who may read and write it, and its settings. A change to it is a property
/// too, holding only the entries that change.
class DatatypeProperty {
public:
    static DatatypeProperty create(ByteArray bytes);
    /// Reads a change; `timestamp` receives the one that all its entries carry.
    static DatatypeProperty createWithUniqueTimestamp(ByteArray bytes, Timestamp& timestamp);

    /// Owned by a random user, so that it grants nothing to anybody.
    DatatypeProperty() = default;
    DatatypeProperty(const UUID& owner, const ACE& publicAce, ACL userAcl = {}, ACL groupAcl = {},
                     DatatypeConfig config = {});

    const UUID& getOwner() const { return owner_; }
    void setOwner(const UUID& owner) { owner_ = owner; }
    const ACE& getPublicAce() const { return publicAce_; }
    const ACL& getUserAcl() const { return userAcl_; }
    void setUserAcl(ACL userAcl) { userAcl_ = std::move(userAcl); }
    const ACL& getGroupAcl() const { return groupAcl_; }
    const DatatypeConfig& getConfig() const { return config_; }
    void setConfig(DatatypeConfig config) { config_ = std::move(config); }

    bool hasPermission(const UUID& user, Permission required) const;
    bool hasReadPermission(const UUID& user) const { return hasPermission(user, Permission::READ); }
    bool hasWritePermission(const UUID& user) const {
        return hasPermission(user, Permission::READ_WRITE);
    }

    void setPublicAccess(Permission permission, const Timestamp& timestamp);
    void updateAcl(const UUID& user, Permission permission, const Timestamp& timestamp);
    /// Merges a change, and tells whether any of its entries won. The owner never changes.
    bool apply(const DatatypeProperty& change);

    ByteArray pack() const;
    ByteArray packWithUniqueTimestamp(const Timestamp& timestamp) const;
    std::size_t size() const;

    /// The settings take no part.
    bool operator==(const DatatypeProperty& other) const;

private:
    UUID owner_;
    ACE publicAce_ = ACE::createNullAce();
    ACL userAcl_;
    ACL groupAcl_;
    DatatypeConfig config_;
};

}  // namespace mirelto
