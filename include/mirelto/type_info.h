#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "mirelto/exceptions.h"
#include "mirelto/value.h"

namespace mirelto {

class MIRELTO_API UnknownTypeTag : public MireltoException {
public:
    UnknownTypeTag() : MireltoException("Unknown type tag is provided") {}
};

/// The element types that a datatype declares, as tags of `Type`. They are part of its identity,
/// and are not enforced on the values written.
class MIRELTO_API TypeInfo {
public:
    enum class Property : std::int8_t { KEY_TYPE = 0, VALUE_TYPE = 1, SIZE = 2 };

    /// For a counter.
    TypeInfo() = default;
    /// For a list or a variable.
    explicit TypeInfo(std::int8_t valueType) : properties_{{Property::VALUE_TYPE, valueType}} {}
    /// For a map.
    TypeInfo(std::int8_t keyType, std::int8_t valueType)
        : properties_{{Property::KEY_TYPE, keyType}, {Property::VALUE_TYPE, valueType}} {}
    /// For an array. A size beyond the stored range is kept as its largest value, which no array
    /// accepts, rather than wrapped into a size that one does.
    TypeInfo(std::int8_t valueType, std::size_t size)
        : properties_{{Property::VALUE_TYPE, valueType},
                      {Property::SIZE, static_cast<std::int32_t>(std::min<std::size_t>(
                                           size, std::numeric_limits<std::int32_t>::max()))}} {}

    bool hasProperty(Property property) const { return properties_.count(property) != 0; }
    bool hasKey() const { return hasProperty(Property::KEY_TYPE); }
    bool hasValue() const { return hasProperty(Property::VALUE_TYPE); }
    bool hasSize() const { return hasProperty(Property::SIZE); }

    /// These throw `std::out_of_range` when the property is absent.
    std::int8_t getKeyType() const { return tag(Property::KEY_TYPE); }
    std::int8_t getValueType() const { return tag(Property::VALUE_TYPE); }
    std::int32_t getSize() const { return properties_.at(Property::SIZE); }

    std::string toString() const;
    bool operator==(const TypeInfo& other) const { return properties_ == other.properties_; }
    bool operator!=(const TypeInfo& other) const { return !(*this == other); }

    MIRELTO_LOCAL ByteArray pack() const;
    MIRELTO_LOCAL static TypeInfo createTypeInfo(ByteArray bytes);

private:
    std::int8_t tag(Property property) const {
        return static_cast<std::int8_t>(properties_.at(property));
    }

    std::map<Property, std::int32_t> properties_;
};

}  // namespace mirelto
