#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "core/clocks.h"
#include "core/uuid.h"
#include "mirelto/permission.h"

// Entries here are replicated: the later timestamp wins, and an equal one changes nothing.
namespace mirelto {

bool checkPermission(Permission granted, Permission required);

/// An access control entry. A null one stands for no entry at all.
class ACE {
public:
    static constexpr std::size_t size() { return Timestamp::size() + 5; }
    static ACE createNullAce();

    explicit ACE(Permission permission, const Timestamp& timestamp = Timestamp::minimum())
        : permission_(permission), timestamp_(timestamp) {}

    Permission getPermission() const { return permission_; }
    const Timestamp& getTimestamp() const { return timestamp_; }
    void setTimestamp(const Timestamp& timestamp) { timestamp_ = timestamp; }
    bool isNull() const { return null_; }

    /// Whether `other` won.
    bool update(const ACE& other);

    bool operator==(const ACE& other) const {
        return permission_ == other.permission_ && timestamp_ == other.timestamp_;
    }
    bool operator!=(const ACE& other) const { return !(*this == other); }

private:
    Permission permission_;
    Timestamp timestamp_;
    bool null_ = false;
};

/// An access list: one entry for each user.
class ACL {
public:
    static ACL create(Unpacker& unpacker);
    static ACL createWithoutTimestamp(Unpacker& unpacker);

    ACL() = default;
    explicit ACL(std::map<UUID, ACE> entries) : entries_(std::move(entries)) {}

    bool hasPermission(const UUID& user, Permission required) const;
    std::size_t size() const { return entries_.size() * (UUID::size() + ACE::size()); }

    void updateTimestamp(const Timestamp& timestamp);
    bool insertOrUpdate(const UUID& user, const ACE& entry);
    /// Merges `other` in, and returns how many of its entries won.
    int apply(const ACL& other);

    void pack(Packer& packer) const;
    void packWithoutTimestamp(Packer& packer) const;

    bool operator==(const ACL& other) const { return entries_ == other.entries_; }
    bool operator!=(const ACL& other) const { return !(*this == other); }

private:
    std::map<UUID, ACE> entries_;
};

/// The settings of one datatype, by name.
class DatatypeConfig {
public:
    using Entry = std::tuple<std::string, Timestamp>;

    static DatatypeConfig create(Unpacker& unpacker);
    static DatatypeConfig createWithoutTimestamp(Unpacker& unpacker);

    DatatypeConfig() = default;
    explicit DatatypeConfig(std::map<std::string, Entry> entries) : entries_(std::move(entries)) {}

    [[nodiscard]] bool get(const std::string& name, Entry& entry) const;
    std::size_t size() const;

    void updateTimestamp(const Timestamp& timestamp);
    bool insertOrUpdate(const std::string& name, const std::string& value,
                        const Timestamp& timestamp);
    /// Merges `other` in, and returns how many of its entries won.
    int apply(const DatatypeConfig& other);

    void pack(Packer& packer) const;
    void packWithoutTimestamp(Packer& packer) const;

    bool operator==(const DatatypeConfig& other) const { return entries_ == other.entries_; }
    bool operator!=(const DatatypeConfig& other) const { return !(*this == other); }

private:
    std::map<std::string, Entry> entries_;
};

}  // namespace mirelto
