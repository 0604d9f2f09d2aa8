/*
 * Merges, checks and serializes two replicated maps, one from users to permissions and one from
 * setting names to values. Entries arrive through the create functions or in the argument of
 * `apply`, and `insertOrUpdate` decides by timestamp whether an incoming one replaces what is
 * stored. The forms without timestamps leave the clock out of the bytes, so what they read starts
 * at the minimum timestamp and loses to a later write until `updateTimestamp` stamps it. Each
 * reader must take its fields in the order that the matching packer writes them.
 */
#include "core/access_control.h"

#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {
namespace {

/// Reads a count and that many pairs. Of a key that repeats, the first entry stays.
template <typename ReadPair>
auto readEntries(Unpacker& unpacker, ReadPair readPair) {
    using Pair = decltype(readPair());
    std::map<typename Pair::first_type, typename Pair::second_type> entries;
    // A count of zero or less gives an empty map. A repeated key is still read in full, which
    // keeps the reader in step for the next pair.
    for (auto count = unpacker.readInt(); count > 0; --count) entries.insert(readPair());
    return entries;
}

}  // namespace

bool checkPermission(Permission granted, Permission required) {
    // A `required` outside these three values is refused, however much was granted.
    const bool known = required == Permission::NONE || required == Permission::READ ||
                       required == Permission::READ_WRITE;
    return known && static_cast<std::int8_t>(granted) >= static_cast<std::int8_t>(required);
}

ACE ACE::createNullAce() {
    ACE entry(Permission::NONE);
    entry.null_ = true;
    return entry;
}

bool ACE::update(const ACE& other) {
    // A null entry loses to a real one whatever the timestamps, and never wins itself. The strict
    // comparison makes a second merge of the same entry report no change.
    const bool wins = !other.null_ && (null_ || timestamp_ < other.timestamp_);
    if (wins) *this = other;
    return wins;
}

ACL ACL::create(Unpacker& unpacker) {
    return ACL(readEntries(unpacker, [&] {
        // Read into a local first: the arguments of one call have no fixed order of evaluation,
        // and the user precedes the entry in the bytes.
        const auto user = unpacker.readUuid();
        return std::pair(user, unpacker.readAce());
    }));
}

ACL ACL::createWithoutTimestamp(Unpacker& unpacker) {
    return ACL(readEntries(unpacker, [&] {
        const auto user = unpacker.readUuid();
        return std::pair(user, ACE(static_cast<Permission>(unpacker.readByte())));
    }));
}

bool ACL::hasPermission(const UUID& user, Permission required) const {
    // Asking for no permission succeeds even for a user with no entry; such a user is refused
    // anything else.
    if (required == Permission::NONE) return true;
    const auto found = entries_.find(user);
    return found != entries_.end() && checkPermission(found->second.getPermission(), required);
}

void ACL::updateTimestamp(const Timestamp& timestamp) {
    for (auto& [user, entry] : entries_) entry.setTimestamp(timestamp);
}

bool ACL::insertOrUpdate(const UUID& user, const ACE& entry) {
    // `emplace` leaves an existing entry alone and points to it, so that `update` can then judge
    // the two. A first entry for a user counts as a change.
    const auto [stored, inserted] = entries_.emplace(user, entry);
    return inserted || stored->second.update(entry);
}

int ACL::apply(const ACL& other) {
    int changed = 0;
    // Each true adds one: with one new user, one later entry and one of equal timestamp, the
    // result is 2.
    for (const auto& [user, entry] : other.entries_) changed += insertOrUpdate(user, entry);
    return changed;
}

void ACL::pack(Packer& packer) const {
    packer.writeCount(entries_.size());
    for (const auto& [user, entry] : entries_) packer.writeUuid(user).writeAce(entry);
}

void ACL::packWithoutTimestamp(Packer& packer) const {
    packer.writeCount(entries_.size());
    for (const auto& [user, entry] : entries_) {
        packer.writeUuid(user).writeByte(static_cast<std::int8_t>(entry.getPermission()));
    }
}

DatatypeConfig DatatypeConfig::create(Unpacker& unpacker) {
    return DatatypeConfig(readEntries(unpacker, [&] {
        auto name = unpacker.readString();
        auto value = unpacker.readString();
        return std::pair(std::move(name), Entry(std::move(value), unpacker.readTimestamp()));
    }));
}

DatatypeConfig DatatypeConfig::createWithoutTimestamp(Unpacker& unpacker) {
    return DatatypeConfig(readEntries(unpacker, [&] {
        auto name = unpacker.readString();
        return std::pair(std::move(name), Entry(unpacker.readString(), Timestamp::minimum()));
    }));
}

// Leaves `entry` as it was when the name is missing.
bool DatatypeConfig::get(const std::string& name, Entry& entry) const {
    const auto found = entries_.find(name);
    if (found == entries_.end()) return false;
    entry = found->second;
    return true;
}

// Counts bytes, not entries: one name `ab` with the value `xyz` gives 2 + 3 + 12 = 17.
std::size_t DatatypeConfig::size() const {
    std::size_t total = 0;
    for (const auto& [name, entry] : entries_) {
        total += name.size() + std::get<std::string>(entry).size() + Timestamp::size();
    }
    return total;
}

void DatatypeConfig::updateTimestamp(const Timestamp& timestamp) {
    // Replaces even a later timestamp, with no comparison.
    for (auto& [name, entry] : entries_) std::get<Timestamp>(entry) = timestamp;
}

bool DatatypeConfig::insertOrUpdate(const std::string& name, const std::string& value,
                                    const Timestamp& timestamp) {
    const auto found = entries_.find(name);
    const bool wins = found == entries_.end() || std::get<Timestamp>(found->second) < timestamp;
    if (wins) entries_.insert_or_assign(name, Entry(value, timestamp));
    return wins;
}

int DatatypeConfig::apply(const DatatypeConfig& other) {
    int changed = 0;
    for (const auto& [name, entry] : other.entries_) {
        changed += insertOrUpdate(name, std::get<std::string>(entry), std::get<Timestamp>(entry));
    }
    return changed;
}

void DatatypeConfig::pack(Packer& packer) const {
    packer.writeCount(entries_.size());
    for (const auto& [name, entry] : entries_) {
        const auto& [value, timestamp] = entry;
        packer.writeString(name).writeString(value).writeTimestamp(timestamp);
    }
}

void DatatypeConfig::packWithoutTimestamp(Packer& packer) const {
    packer.writeCount(entries_.size());
    for (const auto& [name, entry] : entries_) {
        packer.writeString(name).writeString(std::get<std::string>(entry));
    }
}

}  // namespace mirelto
