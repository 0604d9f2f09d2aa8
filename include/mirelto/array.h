#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mirelto/callbacks.h"
#include "mirelto/replayer.h"
#include "mirelto/type_info.h"

namespace mirelto {

constexpr std::size_t MAX_ARRAY_SIZE = 1024;

/// A fixed number of replicated slots, void at first. In each slot the later timestamp wins.
/// An index outside the slots throws `std::out_of_range`.
class MIRELTO_API BaseArray : public TypedDatatype<BaseArray> {
public:
    static constexpr std::int8_t TYPE_NUM = 4;

    /// See `MireltoClient::getDatatype`. `size` is 1 to `MAX_ARRAY_SIZE`.
    static std::shared_ptr<BaseArray> getInstance(const std::shared_ptr<MireltoClient>& client,
                                                  const std::string& key, std::int8_t itemType,
                                                  std::size_t size, ErrorCode& code);
    static std::shared_ptr<DatatypeReplayer> getReplayer(
        const std::shared_ptr<MireltoClient>& client, const std::string& key, std::int8_t itemType,
        std::size_t size);

    std::size_t size() const;
    /// The bytes of its values, and what `Config::getMaxDatatypeSize` leaves.
    std::int64_t getContentSize() const;
    std::int64_t getAvailableSpace() const;

    Value get(int index) const;
    Value operator[](int index) const { return get(index); }
    /// Visits a copy of every slot on the calling thread; the visitor may call the library.
    void forEach(const std::function<void(const Value&)>& visitor) const;

    void set(int index, Value value, ErrorCode& code);

protected:
    BaseArray(std::string key, std::size_t size);
};

template <typename T>
class MIRELTO_API Array final : public BaseArray {
public:
    using BaseArray::getInstance;
    static std::shared_ptr<Array> getInstance(const std::shared_ptr<MireltoClient>& client,
                                              const std::string& key, std::size_t size,
                                              ErrorCode& code) {
        return std::static_pointer_cast<Array>(
            getInstance(client, key, Type<T>::value, size, code));
    }

    /// An array that belongs to no client.
    Array(std::string key, std::size_t size) : BaseArray(std::move(key), size) {}
    static std::shared_ptr<Datatype> newInstance(const std::string& key, const TypeInfo* typeInfo) {
        return std::make_shared<Array>(key, typeInfo->getSize());
    }
};

}  // namespace mirelto
