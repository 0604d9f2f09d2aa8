// The static entry points of the kinds. They are here because they need a client.

#include "mirelto/mirelto.h"

namespace mirelto {
namespace {

using ClientPtr = std::shared_ptr<MireltoClient>;

// The shared path of the getInstance functions. `code` is written here only for a null client;
// otherwise the client's call reports through it.
template <typename Kind>
std::shared_ptr<Kind> obtain(const ClientPtr& client, const std::string& key,
                             const TypeInfo& typeInfo, Datatype::ErrorCode& code) {
    if (!client) {
        code = Datatype::INVALID_ARGUMENT;
        return nullptr;
    }
    // The cast checks nothing at run time. It relies on the type number passed along: a key held
    // by another type yields TYPE_MISMATCH and null, and null passes through the cast unchanged.
    return std::static_pointer_cast<Kind>(client->getDatatype(key, Kind::TYPE_NUM, typeInfo, code));
}

// Has no error code, so a null client and a key without a live datatype both come back as null.
template <typename Kind>
std::shared_ptr<DatatypeReplayer> replay(const ClientPtr& client, const std::string& key,
                                         const TypeInfo& typeInfo) {
    return client ? client->getDatatypeReplayer(key, Kind::TYPE_NUM, typeInfo) : nullptr;
}

}  // namespace

// A counter has no element types, so its TypeInfo is empty and the type number alone tells it from
// the other kinds.
std::shared_ptr<IntCounter> IntCounter::getInstance(const ClientPtr& client, const std::string& key,
                                                    ErrorCode& code) {
    return obtain<IntCounter>(client, key, {}, code);
}

// The replayer is wrapped even when it is null, so the caller gets a Replayer object in either
// case.
Replayer<IntCounter> IntCounter::getReplayer(const ClientPtr& client, const std::string& key) {
    return Replayer<IntCounter>(replay<IntCounter>(client, key, {}));
}

std::shared_ptr<RealCounter> RealCounter::getInstance(const ClientPtr& client,
                                                      const std::string& key, ErrorCode& code) {
    return obtain<RealCounter>(client, key, {}, code);
}

Replayer<RealCounter> RealCounter::getReplayer(const ClientPtr& client, const std::string& key) {
    return Replayer<RealCounter>(replay<RealCounter>(client, key, {}));
}

// The value type belongs to the datatype's identity: asking for an existing key with a different
// one gives TYPE_MISMATCH, not a conversion.
std::shared_ptr<BaseVariable> BaseVariable::getInstance(const ClientPtr& client,
                                                        const std::string& key,
                                                        std::int8_t valueType, ErrorCode& code) {
    return obtain<BaseVariable>(client, key, TypeInfo(valueType), code);
}

std::shared_ptr<DatatypeReplayer> BaseVariable::getReplayer(const ClientPtr& client,
                                                            const std::string& key,
                                                            std::int8_t valueType) {
    return replay<BaseVariable>(client, key, TypeInfo(valueType));
}

std::shared_ptr<BaseArray> BaseArray::getInstance(const ClientPtr& client, const std::string& key,
                                                  std::int8_t itemType, std::size_t size,
                                                  ErrorCode& code) {
    // Tested before the client, so a bad size gives INVALID_ARGUMENT whatever the client is. Sizes
    // 1 and MAX_ARRAY_SIZE are both accepted.
    if (size == 0 || size > MAX_ARRAY_SIZE) {
        code = INVALID_ARGUMENT;
        return nullptr;
    }
    return obtain<BaseArray>(client, key, {itemType, size}, code);
}

std::shared_ptr<DatatypeReplayer> BaseArray::getReplayer(const ClientPtr& client,
                                                         const std::string& key,
                                                         std::int8_t itemType, std::size_t size) {
    // The size needs no range test, since nothing is created: one that differs from the stored
    // array's fails the type comparison and gives null.
    return replay<BaseArray>(client, key, {itemType, size});
}

// Key and value type are compared in this order, so swapping two different types gives a mismatch.
// The result is handed out as the base type, unlike that of the other kinds.
std::shared_ptr<Datatype> BaseMap::getInstance(const ClientPtr& client, const std::string& key,
                                               std::int8_t keyType, std::int8_t valueType,
                                               ErrorCode& code) {
    return obtain<BaseMap>(client, key, {keyType, valueType}, code);
}

std::shared_ptr<DatatypeReplayer> BaseMap::getReplayer(const ClientPtr& client,
                                                       const std::string& key, std::int8_t keyType,
                                                       std::int8_t valueType) {
    return replay<BaseMap>(client, key, {keyType, valueType});
}

// A list's length is not part of its TypeInfo, so unlike an array it matches by item type whatever
// it holds.
std::shared_ptr<BaseList> BaseList::getInstance(const ClientPtr& client, const std::string& key,
                                                std::int8_t itemType, ErrorCode& code) {
    return obtain<BaseList>(client, key, TypeInfo(itemType), code);
}

std::shared_ptr<DatatypeReplayer> BaseList::getReplayer(const ClientPtr& client,
                                                        const std::string& key,
                                                        std::int8_t itemType) {
    // Must build the same TypeInfo as getInstance does, or the stored list would not be
    // recognized.
    return replay<BaseList>(client, key, TypeInfo(itemType));
}

}  // namespace mirelto
