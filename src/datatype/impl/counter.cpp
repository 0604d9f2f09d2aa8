/*
 * Implements the integer and the real counter with one template, with Traits supplying what
 * differs. Every local change, even a multiplication, is turned into a difference, stored as an
 * OperationCounter and then added to the value. A received operation adds its difference through
 * the same add. Since only sums are exchanged, concurrent changes combine without timestamps or a
 * winner. Other clients need not know which kind of change it was.
 */
#include "mirelto/counter.h"

#include <stdexcept>
#include <type_traits>

#include "datatype/base_operation.h"
#include "datatype/datatype_factory.h"
#include "datatype/operation_factory.h"

namespace mirelto {
namespace {

/// What differs between the two counters.
template <typename Number>
struct Traits;

// The arithmetic runs in 64 bits, where even the largest product of two 32-bit numbers, 2^62,
// fits. 2147483647 plus 1 becomes 2147483648 and is narrowed to -2147483648.
template <>
struct Traits<std::int32_t> {
    using Wide = std::int64_t;  // Holds any result; narrowing it is the wrap-around.
    static constexpr std::int8_t TYPE_NUM = IntCounter::TYPE_NUM;
    static constexpr char TYPE[] = "IntCounter";
    static constexpr std::int8_t OPERATION_NUM = 11;
    static constexpr char OPERATION[] = "IntCounterInc";
    static ByteArray pack(std::int32_t number) { return Packer().writeInt(number).take(); }
    static std::int32_t read(Unpacker& unpacker) { return unpacker.readInt(); }
};

template <>
struct Traits<double> {
    using Wide = double;
    static constexpr std::int8_t TYPE_NUM = RealCounter::TYPE_NUM;
    static constexpr char TYPE[] = "RealCounter";
    static constexpr std::int8_t OPERATION_NUM = 21;
    static constexpr char OPERATION[] = "RealCounterInc";
    static ByteArray pack(double number) { return Packer().writeDouble(number).take(); }
    static double read(Unpacker& unpacker) { return unpacker.readDouble(); }
};

// The difference that each kind of change makes to a value.
constexpr auto adjustIncrease = [](auto /*value*/, auto amount) { return amount; };
// Negating -2147483648 would overflow in 32 bits, but the amount arrives here already widened.
constexpr auto adjustDecrease = [](auto /*value*/, auto amount) { return -amount; };
// Multiplying 7 by 3 gives the difference 14. If another client adds 5 at the same time, both end
// at 7 + 14 + 5 = 26: the factor does not apply to the other client's 5.
constexpr auto adjustMultiply = [](auto value, auto factor) { return value * factor - value; };
// Integers truncate toward zero: 7 divided by 2 is 3, so the difference is -4.
constexpr auto adjustDivide = [](auto value, auto divisor) { return value / divisor - value; };

// Declared ahead because CounterImpl::increase names the operation, while the operation in turn
// takes CounterImpl as a template argument.
template <typename Number>
class OperationCounter;

template <typename Number>
class CounterImpl final : public DatatypeImpl {
public:
    using Wide = typename Traits<Number>::Wide;

    CounterImpl(std::string key, Number value) : DatatypeImpl(std::move(key)), value_(value) {}

    Number getValue() const {
        std::lock_guard lock(getMutex());
        return value_;
    }

    // Serves all four kinds of change; adjust picks which. When the store fails, the result is the
    // unchanged value and code tells why.
    template <typename Adjust>
    Number increase(Adjust adjust, Number operand, ErrorCode& code) {
        TaskLock lock(*this);
        // Computed under the lock, since multiplying and dividing depend on the current value,
        // which must not change before the difference is added.
        const auto delta = static_cast<Number>(adjust(Wide{value_}, Wide{operand}));
        code = store<OperationCounter<Number>>(lock, delta);
        if (code == Datatype::OK) add(delta);
        return value_;
    }

    // Shared by local and received changes, so a wrap-around comes out the same on both paths.
    void add(Number delta) { value_ = static_cast<Number>(Wide{value_} + delta); }

    std::int8_t getTypeNum() const override { return Traits<Number>::TYPE_NUM; }
    std::string getTypeAsString() const override { return Traits<Number>::TYPE; }
    ByteArray packSnapshot() const override { return Traits<Number>::pack(value_); }
    std::int64_t checkSnapshot(const ByteArray& snapshot) const override {
        // The decoded number is dropped; the call can matter only through an exception. The result
        // is 0 because a counter keeps no timestamps.
        decode(snapshot);
        return 0;
    }
    void setSnapshot(const ByteArray& snapshot, BaseUpdateParam*, bool) override {
        value_ = decode(snapshot);
    }

private:
    static Number decode(const ByteArray& snapshot) {
        Unpacker unpacker(snapshot);
        return Traits<Number>::read(unpacker);
    }

    std::string doToString(const std::string&, bool) const override {
        return "Value : " + Value(value_).toString();
    }

    Number value_;
};

// Carries the finished difference, so a receiver adds it without knowing the value it was computed
// from.
template <typename Number>
class OperationCounter final : public BaseOperation<OperationCounter<Number>, CounterImpl<Number>> {
public:
    static constexpr std::int8_t TYPE_NUM = Traits<Number>::OPERATION_NUM;
    static constexpr const char* NAME = Traits<Number>::OPERATION;

    explicit OperationCounter(Number delta) : delta_(delta) {}
    explicit OperationCounter(Unpacker& body) : delta_(Traits<Number>::read(body)) {}

    std::size_t size() const override { return sizeof delta_; }
    void applyTo(CounterImpl<Number>& counter) const { counter.add(delta_); }

private:
    ByteArray doPack() const override { return Traits<Number>::pack(delta_); }

    Number delta_;
};

using OperationIntCounter = OperationCounter<std::int32_t>;
using OperationRealCounter = OperationCounter<double>;

const OperationRegisterer<OperationIntCounter, OperationRealCounter> OP_INSTANCE;
[[maybe_unused]] const DatatypeRegisterer REGISTERED[] = {
    DatatypeFactory::registerDatatype<IntCounter>(),
    DatatypeFactory::registerDatatype<RealCounter>()};

template <typename Self, typename Number>
CounterImpl<Number>& implOf(const Counter<Self, Number>& counter) {
    // Relies on the Counter constructor below, which creates a CounterImpl for the same Number.
    return static_cast<CounterImpl<Number>&>(*counter.getImpl());
}

}  // namespace

template <typename Self, typename Number>
Counter<Self, Number>::Counter(std::string key, Number initialValue)
    : TypedDatatype<Self>(std::make_unique<CounterImpl<Number>>(std::move(key), initialValue)) {}

template <typename Self, typename Number>
Number Counter<Self, Number>::getValue() const {
    return implOf(*this).getValue();
}

template <typename Self, typename Number>
Number Counter<Self, Number>::increase(Number amount, ErrorCode& code) {
    return implOf(*this).increase(adjustIncrease, amount, code);
}

template <typename Self, typename Number>
Number Counter<Self, Number>::decrease(Number amount, ErrorCode& code) {
    return implOf(*this).increase(adjustDecrease, amount, code);
}

template <typename Self, typename Number>
Number Counter<Self, Number>::multiply(Number factor, ErrorCode& code) {
    return implOf(*this).increase(adjustMultiply, factor, code);
}

template <typename Self, typename Number>
Number Counter<Self, Number>::divide(Number divisor, ErrorCode& code) {
    // Checked before anything is locked or stored, and code stays as it was. For a real counter
    // the division would not trap but yield an infinite or NaN difference, which no later change
    // could take back.
    if (divisor == 0) throw std::runtime_error("Attempted to divide by zero.");
    return implOf(*this).increase(adjustDivide, divisor, code);
}

// The member definitions are visible only in this source file, so each counter has to be
// instantiated here. A counter of another number type needs its own Traits as well.
template class Counter<IntCounter, std::int32_t>;
template class Counter<RealCounter, double>;

}  // namespace mirelto
