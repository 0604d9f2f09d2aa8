/*
 * Keeps a datatype's access rights and settings, merges changes into them, and turns them to and
 * from bytes. The full form starts with the owner and is read back by create. The change form
 * leaves the owner out and carries one timestamp for the whole, which its reader stamps onto the
 * entries before apply merges them. Readers take fields in exactly the order the writers put them,
 * so both must change together.
 */
#include "datatype/datatype_property.h"

#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {
namespace {

void writeOptionalAce(Packer& packer, const ACE& entry) {
    packer.writeByte(entry.isNull() ? 0 : 1);
    if (!entry.isNull()) packer.writeAce(entry);
}

// A flag other than 1 yields a null entry and consumes nothing further.
ACE readOptionalAce(Unpacker& unpacker) {
    return unpacker.readByte() == 1 ? unpacker.readAce() : ACE::createNullAce();
}

}  // namespace

DatatypeProperty DatatypeProperty::create(ByteArray bytes) {
    Unpacker in(std::move(bytes));
    // Braces evaluate left to right, which keeps these reads in stream order; parentheses would
    // not promise that.
    return {in.readUuid(), readOptionalAce(in), ACL::create(in), ACL::create(in),
            DatatypeConfig::create(in)};
}

DatatypeProperty DatatypeProperty::createWithUniqueTimestamp(ByteArray bytes,
                                                             Timestamp& timestamp) {
    Unpacker outer(std::move(bytes));
    // The entries sit in a nested block ahead of the timestamp, so the block must be taken out
    // first.
    Unpacker in(outer.readData());
    timestamp = outer.readTimestamp();

    DatatypeProperty change{UUID(), readOptionalAce(in), ACL::createWithoutTimestamp(in),
                            ACL::createWithoutTimestamp(in),
                            DatatypeConfig::createWithoutTimestamp(in)};
    // An absent public entry stays null and gets no timestamp.
    if (!change.publicAce_.isNull()) change.publicAce_.setTimestamp(timestamp);
    change.userAcl_.updateTimestamp(timestamp);
    change.groupAcl_.updateTimestamp(timestamp);
    change.config_.updateTimestamp(timestamp);
    return change;
}

DatatypeProperty::DatatypeProperty(const UUID& owner, const ACE& publicAce, ACL userAcl,
                                   ACL groupAcl, DatatypeConfig config)
    : owner_(owner),
      publicAce_(publicAce),
      userAcl_(std::move(userAcl)),
      groupAcl_(std::move(groupAcl)),
      config_(std::move(config)) {}

bool DatatypeProperty::hasPermission(const UUID& user, Permission required) const {
    // One sufficient grant is enough: a user entry with READ does not restrict somebody whose
    // group grants READ_WRITE.
    return user == owner_ || checkPermission(publicAce_.getPermission(), required) ||
           userAcl_.hasPermission(user, required) || groupAcl_.hasPermission(user, required);
}

void DatatypeProperty::setPublicAccess(Permission permission, const Timestamp& timestamp) {
    publicAce_.update(ACE(permission, timestamp));
}

void DatatypeProperty::updateAcl(const UUID& user, Permission permission,
                                 const Timestamp& timestamp) {
    userAcl_.insertOrUpdate(user, ACE(permission, timestamp));
}

bool DatatypeProperty::apply(const DatatypeProperty& change) {
    // Summed rather than joined with ||, which would stop at the first success and leave the
    // remaining parts unmerged.
    const int changed = publicAce_.update(change.publicAce_) + userAcl_.apply(change.userAcl_) +
                        groupAcl_.apply(change.groupAcl_) + config_.apply(change.config_);
    return changed > 0;
}

ByteArray DatatypeProperty::pack() const {
    Packer packer;
    // The owner is written while the argument is evaluated, hence before the flag byte.
    writeOptionalAce(packer.writeUuid(owner_), publicAce_);
    userAcl_.pack(packer);
    groupAcl_.pack(packer);
    config_.pack(packer);
    return packer.take();
}

ByteArray DatatypeProperty::packWithUniqueTimestamp(const Timestamp& timestamp) const {
    Packer inner;
    writeOptionalAce(inner, publicAce_);
    userAcl_.packWithoutTimestamp(inner);
    groupAcl_.packWithoutTimestamp(inner);
    config_.packWithoutTimestamp(inner);
    return Packer().writeData(inner.take()).writeTimestamp(timestamp).take();
}

std::size_t DatatypeProperty::size() const {
    return UUID::size() + ACE::size() + userAcl_.size() + groupAcl_.size() + config_.size();
}

bool DatatypeProperty::operator==(const DatatypeProperty& other) const {
    // Equality therefore cannot show that apply changed nothing, as config_ may differ.
    return owner_ == other.owner_ && publicAce_ == other.publicAce_ && userAcl_ == other.userAcl_ &&
           groupAcl_ == other.groupAcl_;
}

}  // namespace mirelto
