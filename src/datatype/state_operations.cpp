#include "datatype/state_operations.h"

#include <algorithm>

#include "datatype/operation_factory.h"
#include "logging/logger.h"
#include "mirelto/exceptions.h"

namespace mirelto {
namespace {

const OperationRegisterer<OperationCreate, OperationDelete, OperationError, OperationSnapshot,
                          OperationProperty>
    INSTANCE;

void checkContent(const DatatypeImpl& datatype, const ByteArray& snapshot, const ByteArray& acl) {
    // The clock takes the latest of its writes, and our next write needs room after it.
    if (!snapshot.empty() && datatype.checkSnapshot(snapshot) >= MAX_LAMPORT) {
        throw UnsupportedOperationException("A snapshot's clock leaves no room for another");
    }
    if (!acl.empty()) DatatypeProperty::create(acl);
}

void setContent(DatatypeImpl& datatype, const ByteArray& snapshot, const ByteArray& acl,
                BaseUpdateParam* param) {
    if (!snapshot.empty()) {
        datatype.setSnapshot(snapshot, param, /*serverForm=*/true);
        // Its writes may be later than the operation that brought them; ours must come after.
        datatype.setLamport(std::max(datatype.getLamport(), datatype.getLatestLamport()));
    }
    if (!acl.empty()) datatype.setAcl(acl);
}

}  // namespace

void OperationCreate::setOwner(const UUID& owner) {
    if (acl_.empty()) return;
    auto property = DatatypeProperty::create(acl_);
    property.setOwner(owner);
    acl_ = property.pack();
}

void OperationCreate::check(const DatatypeImpl& datatype) const {
    checkContent(datatype, snapshot_, acl_);
}

void OperationCreate::applyTo(DatatypeImpl& datatype, BaseUpdateParam* param) const {
    setContent(datatype, snapshot_, acl_, param);
}

void OperationSnapshot::check(const DatatypeImpl& datatype) const {
    checkContent(datatype, snapshot_, acl_);
}

void OperationSnapshot::applyTo(DatatypeImpl& datatype, BaseUpdateParam* param) const {
    if (isEmpty()) return;
    // The clock never goes back: a map takes its versions from it.
    datatype.setLamport(std::max(datatype.getLamport(), getLamport()));
    datatype.setCheckPoint(getCheckPoint());
    setContent(datatype, snapshot_, acl_, param);
    datatype.setEpoch(getEpoch());
    Logger<OperationSnapshot>::trace("[{}] {} applied snapshot(size : {}) : {}",
                                     datatype.getClientNum(), datatype.getKey(), snapshot_.size(),
                                     datatype);
}

OperationPtr OperationProperty::create(ByteView body) {
    auto timestamp = Timestamp::null();
    auto change =
        DatatypeProperty::createWithUniqueTimestamp({body.begin(), body.end()}, timestamp);
    return std::make_shared<OperationProperty>(std::move(change), timestamp);
}

}  // namespace mirelto
