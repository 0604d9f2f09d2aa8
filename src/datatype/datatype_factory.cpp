/*
 * Builds datatypes through a registry that maps a number, packed from the kind and its element
 * types, to a creator function. A new datatype gets its type information after creation; a stored
 * one is built the same way and then takes over the fields of its row.
 */
#include "datatype/datatype_factory.h"

#include "mirelto/array.h"
#include "util/immortal.h"

namespace mirelto {

std::int32_t toLookupValue(int typeNum, const TypeInfo& typeInfo) {
    // Kind 2 with key type 1 and value type 3 gives 0x02010300. Each part must fit its own byte,
    // or it would run into its neighbour. The shifts are done unsigned, so a high bit cannot
    // overflow a signed number.
    auto value = static_cast<std::uint32_t>(typeNum) << 24;
    if (typeInfo.hasKey()) value |= static_cast<std::uint32_t>(typeInfo.getKeyType()) << 16;
    if (typeInfo.hasValue()) value |= static_cast<std::uint32_t>(typeInfo.getValueType()) << 8;
    return static_cast<std::int32_t>(value);
}

bool hasValidSize(int typeNum, const TypeInfo& typeInfo) {
    if (typeNum != BaseArray::TYPE_NUM) return true;
    // The lower bound comes first, so the cast sees only positive sizes.
    return typeInfo.hasSize() && typeInfo.getSize() >= 1 &&
           static_cast<std::size_t>(typeInfo.getSize()) <= MAX_ARRAY_SIZE;
}

DatatypeFactory& DatatypeFactory::getInstance() { return util::immortal<DatatypeFactory>(); }

DatatypeFactory::Creator DatatypeFactory::lookup(std::int32_t lookupValue) const {
    const auto found = creators_.find(lookupValue);
    if (found == creators_.end()) throw UnregisteredDatatypeException();
    return found->second;
}

DatatypePtr DatatypeFactory::createDatatype(const std::string& key, int typeNum,
                                            const TypeInfo& typeInfo) {
    auto datatype = getInstance().lookup(toLookupValue(typeNum, typeInfo))(key, &typeInfo);
    datatype->getImpl()->setTypeInfo(typeInfo);
    return datatype;
}

DatatypePtr DatatypeFactory::createDatatype(const DatatypeRow& row) {
    auto datatype = createDatatype(row.key, row.typeNum, row.typeInfo);
    auto& impl = *datatype->getImpl();
    impl.setId(row.id);
    impl.setUuid(row.uuid);
    impl.setOperationId(row.operationId);
    impl.setCheckPoint(row.checkPoint);
    impl.setState(row.state);
    // An empty blob leaves the new object's defaults in place.
    if (!row.acl.empty()) impl.setAcl(row.acl);
    if (!row.snapshot.empty()) impl.setSnapshot(row.snapshot, nullptr, /*serverForm=*/false);
    return datatype;
}

}  // namespace mirelto
