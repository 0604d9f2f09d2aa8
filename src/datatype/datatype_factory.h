#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "datatype/datatype_impl.h"
#include "mirelto/type_info.h"

namespace mirelto {

/// The key of a kind with its element types. An array's size takes no part.
std::int32_t toLookupValue(int typeNum, const TypeInfo& typeInfo);
/// False for an array without 1 to `MAX_ARRAY_SIZE` slots, which no entry may build.
bool hasValidSize(int typeNum, const TypeInfo& typeInfo);

/// What the database keeps of a datatype.
struct DatatypeRow {
    std::int32_t id;
    std::string key;
    UUID uuid;
    std::int8_t typeNum;
    TypeInfo typeInfo;
    ExtendedState state;
    OperationId operationId;
    CheckPoint checkPoint;
    ByteArray snapshot;
    ByteArray acl;
};

/// A static one, set from `DatatypeFactory::registerDatatype`, registers a kind at load time.
struct DatatypeRegisterer {};

/// Makes a datatype of the right class for a kind and its element types.
class DatatypeFactory {
public:
    using Creator = DatatypePtr (*)(const std::string& key, const TypeInfo* typeInfo);

    static DatatypeFactory& getInstance();

    /// The first creator of a value stays.
    void add(std::int32_t lookupValue, Creator creator) { creators_.emplace(lookupValue, creator); }
    /// Throws `UnregisteredDatatypeException`, as both forms of `createDatatype` do.
    Creator lookup(std::int32_t lookupValue) const;

    /// A new, empty datatype.
    static DatatypePtr createDatatype(const std::string& key, int typeNum,
                                      const TypeInfo& typeInfo);
    /// A stored one, without the operations that follow its snapshot.
    static DatatypePtr createDatatype(const DatatypeRow& row);

    /// For a kind without element types.
    template <typename Kind>
    static DatatypeRegisterer registerDatatype() {
        registerClass<Kind>(TypeInfo());
        return {};
    }

    /// For a kind with one element type.
    template <template <typename> class Kind>
    static DatatypeRegisterer registerDatatype() {
        forEachValueType([](auto* value) {
            using V = std::remove_pointer_t<decltype(value)>;
            registerClass<Kind<V>>(TypeInfo(Type<V>::value));
        });
        return {};
    }

    /// For a kind with keys and values.
    template <template <typename, typename> class Kind, typename... Keys>
    static DatatypeRegisterer registerDatatypeWithKeys() {
        (registerDatatypeImpl<Kind, Keys>(), ...);
        return {};
    }

private:
    template <template <typename, typename> class Kind, typename K>
    static void registerDatatypeImpl() {
        forEachValueType([](auto* value) {
            using V = std::remove_pointer_t<decltype(value)>;
            using ServedAs = std::conditional_t<std::is_same_v<V, Time>, std::string, V>;
            registerClass<Kind<K, ServedAs>>(TypeInfo(Type<K>::value, Type<V>::value));
        });
    }

    template <typename Class>
    static void registerClass(const TypeInfo& typeInfo) {
        getInstance().add(toLookupValue(Class::TYPE_NUM, typeInfo), &Class::newInstance);
    }

    /// Calls `visit` with a null pointer to each type.
    template <typename Visitor>
    static void forEachValueType(Visitor visit) {
        std::apply([&](auto*... types) { (visit(types), ...); },
                   std::tuple<Value*, bool*, int*, std::int64_t*, double*, std::string*, ByteArray*,
                              Time*, JsonObject*>());
    }

    std::map<std::int32_t, Creator> creators_;
};

}  // namespace mirelto
