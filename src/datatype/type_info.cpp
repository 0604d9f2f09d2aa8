#include "mirelto/type_info.h"

#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {

std::string TypeInfo::toString() const {
    if (!hasValue()) return "";
    const auto key = hasKey() ? std::string(getTypeAsString(getKeyType())) + ", " : "";
    return "<" + key + getTypeAsString(getValueType()) + ">";
}

ByteArray TypeInfo::pack() const {
    Packer packer;
    for (const auto& [property, value] : properties_) {
        packer.writeByte(static_cast<std::int8_t>(property)).writeInt(value);
    }
    return packer.take();
}

TypeInfo TypeInfo::createTypeInfo(ByteArray bytes) {
    TypeInfo info;
    for (Unpacker unpacker(std::move(bytes)); unpacker.hasMore();) {
        switch (const auto property = static_cast<Property>(unpacker.readByte())) {
            case Property::KEY_TYPE:
            case Property::VALUE_TYPE:
                info.properties_.emplace(property, unpacker.readByte());
                break;
            case Property::SIZE: info.properties_.emplace(property, unpacker.readInt()); break;
            default: throw UnknownTypeTag();
        }
    }
    return info;
}

}  // namespace mirelto
