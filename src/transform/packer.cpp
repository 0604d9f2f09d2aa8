#include "transform/packer.h"

#include <msgpack.h>

namespace mirelto {
namespace {

int append(void* target, const char* data, std::size_t size) {
    auto& bytes = *static_cast<ByteArray*>(target);
    bytes.insert(bytes.end(), data, data + size);
    return 0;
}

/// Calls one of msgpack's writers so that it appends to `bytes`.
template <auto Write, typename... Args>
void emit(ByteArray& bytes, Args... arguments) {
    msgpack_packer packer{&bytes, append};
    Write(&packer, arguments...);
}

}  // namespace

Packer& Packer::writeBool(bool value) {
    value ? emit<msgpack_pack_true>(bytes_) : emit<msgpack_pack_false>(bytes_);
    return *this;
}

Packer& Packer::writeLong(std::int64_t value) {
    emit<msgpack_pack_int64>(bytes_, value);
    return *this;
}

Packer& Packer::writeFloat(float value) {
    emit<msgpack_pack_float>(bytes_, value);
    return *this;
}

Packer& Packer::writeDouble(double value) {
    emit<msgpack_pack_double>(bytes_, value);
    return *this;
}

Packer& Packer::writeString(std::string_view value) {
    emit<msgpack_pack_v4raw>(bytes_, value.size());
    append(&bytes_, value.data(), value.size());
    return *this;
}

Packer& Packer::writeUuid(const UUID& value) {
    emit<msgpack_pack_bin>(bytes_, UUID::BYTE_SIZE);
    append(&bytes_, value.getBytes().data(), UUID::BYTE_SIZE);
    return *this;
}

Packer& Packer::writeTimestamp(const Timestamp& value) {
    return writeLong(value.getEpochLamport()).writeInt(value.getClientNum());
}

Packer& Packer::writeAce(const ACE& value) {
    return writeByte(static_cast<std::int8_t>(value.getPermission()))
        .writeTimestamp(value.getTimestamp());
}

Packer& Packer::writeValue(const Value& value) {
    value.encode(*this);
    return *this;
}

}  // namespace mirelto
