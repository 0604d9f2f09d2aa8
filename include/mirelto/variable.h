#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mirelto/callbacks.h"
#include "mirelto/replayer.h"
#include "mirelto/type_info.h"

namespace mirelto {

/// One replicated value, void at first. Of concurrent writes, the later timestamp wins.
class MIRELTO_API BaseVariable : public TypedDatatype<BaseVariable> {
public:
    static constexpr std::int8_t TYPE_NUM = 3;

    /// See `MireltoClient::getDatatype`.
    static std::shared_ptr<BaseVariable> getInstance(const std::shared_ptr<MireltoClient>& client,
                                                     const std::string& key, std::int8_t valueType,
                                                     ErrorCode& code);
    static std::shared_ptr<DatatypeReplayer> getReplayer(
        const std::shared_ptr<MireltoClient>& client, const std::string& key,
        std::int8_t valueType);

    Value get() const;
    void set(Value value, ErrorCode& code);

protected:
    explicit BaseVariable(std::string key);
};

template <typename T>
class MIRELTO_API Variable final : public BaseVariable {
public:
    using BaseVariable::getInstance;
    static std::shared_ptr<Variable> getInstance(const std::shared_ptr<MireltoClient>& client,
                                                 const std::string& key, ErrorCode& code) {
        return std::static_pointer_cast<Variable>(getInstance(client, key, Type<T>::value, code));
    }

    /// A variable that belongs to no client.
    explicit Variable(std::string key) : BaseVariable(std::move(key)) {}
    static std::shared_ptr<Datatype> newInstance(const std::string& key, const TypeInfo*) {
        return std::make_shared<Variable>(key);
    }
};

}  // namespace mirelto
