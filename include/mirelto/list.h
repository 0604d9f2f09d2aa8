#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "mirelto/callbacks.h"
#include "mirelto/replayer.h"
#include "mirelto/type_info.h"

namespace mirelto {

/// A replicated sequence. An element stays after the one it was inserted after; of concurrent
/// inserts at one place, the later timestamp comes first.
class MIRELTO_API BaseList : public TypedDatatype<BaseList> {
public:
    static constexpr std::int8_t TYPE_NUM = 6;

    /// See `MireltoClient::getDatatype`.
    static std::shared_ptr<BaseList> getInstance(const std::shared_ptr<MireltoClient>& client,
                                                 const std::string& key, std::int8_t itemType,
                                                 ErrorCode& code);
    static std::shared_ptr<DatatypeReplayer> getReplayer(
        const std::shared_ptr<MireltoClient>& client, const std::string& key, std::int8_t itemType);

    bool empty() const { return size() == 0; }
    std::size_t size() const;
    /// The bytes of its values, and what `Config::getMaxDatatypeSize` leaves.
    std::int64_t getContentSize() const;
    std::int64_t getAvailableSpace() const;

    /// These give a void value when there is no such element.
    Value front() const;
    Value back() const;
    Value get(int index) const;

    /// Visits a copy of the elements on the calling thread; the visitor may call the library.
    void forEach(const std::function<void(const Value&)>& visitor) const;
    bool contains(const Value& value) const;
    bool containsAll(const std::list<Value>& values) const;
    bool equals(const BaseList& other) const;

    /// `index` is 0 to `size()`; any other answers `INVALID_ARGUMENT`.
    void insert(int index, const Value& value, ErrorCode& code);
    void pushFront(const Value& value, ErrorCode& code);
    void pushBack(const Value& value, ErrorCode& code);
    /// Appends the values as one operation, so that nothing concurrent lands among them.
    void pushAll(const std::list<Value>& values, ErrorCode& code);

    // With nothing to remove, the next four leave `code` as the caller set it.

    /// The element, or a void value when none was removed.
    Value popFront(ErrorCode& code);
    Value popBack(ErrorCode& code);
    /// Removes every element that equals one of `values`.
    void popAll(const std::list<Value>& values, ErrorCode& code);
    void clear(ErrorCode& code);

protected:
    explicit BaseList(std::string key);
};

template <typename T>
class MIRELTO_API List final : public BaseList {
public:
    using BaseList::getInstance;
    static std::shared_ptr<List> getInstance(const std::shared_ptr<MireltoClient>& client,
                                             const std::string& key, ErrorCode& code) {
        return std::static_pointer_cast<List>(getInstance(client, key, Type<T>::value, code));
    }

    /// A list that belongs to no client.
    explicit List(std::string key) : BaseList(std::move(key)) {}
    static std::shared_ptr<Datatype> newInstance(const std::string& key, const TypeInfo*) {
        return std::make_shared<List>(key);
    }
};

}  // namespace mirelto
