#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mirelto/callbacks.h"
#include "mirelto/replayer.h"
#include "mirelto/type_info.h"

namespace mirelto {

/// A replicated number. Every change travels as the difference that it made here, and concurrent
/// differences add up: two clients that each double 10 both end at 30.
template <typename Self, typename Number>
class MIRELTO_API Counter : public TypedDatatype<Self> {
public:
    using ErrorCode = Datatype::ErrorCode;

    /// A counter that belongs to no client.
    Counter(std::string key, Number initialValue);
    static std::shared_ptr<Datatype> newInstance(const std::string& key, const TypeInfo*) {
        return std::make_shared<Self>(key, Number());
    }

    Number getValue() const;

    /// Each returns the value after the call. Dividing by zero throws `std::runtime_error`.
    Number increase(Number amount, ErrorCode& code);
    Number decrease(Number amount, ErrorCode& code);
    Number multiply(Number factor, ErrorCode& code);
    Number divide(Number divisor, ErrorCode& code);

    /// The same for a caller that does not ask whether the change was accepted.
    Number increase(Number amount) { return unchecked(&Counter::increase, amount); }
    Number decrease(Number amount) { return unchecked(&Counter::decrease, amount); }
    Number multiply(Number factor) { return unchecked(&Counter::multiply, factor); }
    Number divide(Number divisor) { return unchecked(&Counter::divide, divisor); }

private:
    Number unchecked(Number (Counter::*change)(Number, ErrorCode&), Number operand) {
        ErrorCode ignored = Datatype::OK;
        return (this->*change)(operand, ignored);
    }
};

/// Its arithmetic wraps around, and its division truncates.
class MIRELTO_API IntCounter final : public Counter<IntCounter, std::int32_t> {
public:
    static constexpr std::int8_t TYPE_NUM = 1;

    using Counter::Counter;

    /// See `MireltoClient::getDatatype`.
    static std::shared_ptr<IntCounter> getInstance(const std::shared_ptr<MireltoClient>& client,
                                                   const std::string& key, ErrorCode& code);
    static Replayer<IntCounter> getReplayer(const std::shared_ptr<MireltoClient>& client,
                                            const std::string& key);
};

/// Replicas add the same differences in different orders, so they agree up to rounding.
class MIRELTO_API RealCounter final : public Counter<RealCounter, double> {
public:
    static constexpr std::int8_t TYPE_NUM = 2;

    using Counter::Counter;

    /// See `MireltoClient::getDatatype`.
    static std::shared_ptr<RealCounter> getInstance(const std::shared_ptr<MireltoClient>& client,
                                                    const std::string& key, ErrorCode& code);
    static Replayer<RealCounter> getReplayer(const std::shared_ptr<MireltoClient>& client,
                                             const std::string& key);
};

}  // namespace mirelto
