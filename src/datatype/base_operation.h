/*
 * Supplies the parts of an operation that depend only on its own class, the datatype it works on
 * and its parameter type, all fixed at compile time. A packed body enters through `create`; later
 * `check` tests the target, and `apply` narrows it to `Impl` and passes it to `Self::applyTo`.
 */
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "datatype/datatype_impl.h"
#include "datatype/operation.h"
#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {

/// What all operation classes share. `Self` supplies `TYPE_NUM`, `NAME`, a constructor that reads
/// its body from an `Unpacker`, and `applyTo(Impl&)`, or `applyTo(Impl&, Param*)` if it names a
/// `Param`.
template <typename Self, typename Impl, typename Param = void,
          Operation::OpType Kind = Operation::OpType::NORMAL>
class BaseOperation : public Operation {
public:
    static OperationPtr create(ByteView body) {
        Unpacker unpacker(body);
        return std::make_shared<Self>(unpacker);
    }

    std::int8_t getTypeNum() const final { return Self::TYPE_NUM; }
    const char* getName() const final { return Self::NAME; }
    OpType getOpType() const final { return Kind; }

    // Called for its exception alone: the narrowed reference is dropped and the datatype stays
    // untouched.
    void check(const DatatypeImpl& datatype) const override { narrow<const Impl>(datatype); }

    void apply(DatatypeImpl& datatype, [[maybe_unused]] BaseUpdateParam* param) const final {
        const auto& self = static_cast<const Self&>(*this);
        if constexpr (std::is_void_v<Param>) {
            self.applyTo(narrow<Impl>(datatype));
        } else {
            // The cast gives null for a null `param`, as in a replay, and for one of another
            // class, so `applyTo` must accept null.
            self.applyTo(narrow<Impl>(datatype), dynamic_cast<Param*>(param));
        }
    }

private:
    template <typename To, typename From>
    static To& narrow(From& datatype) {
        // The pointer form yields null on a mismatch, which lets the exception name both sides.
        if (auto* narrowed = dynamic_cast<To*>(&datatype)) return *narrowed;
        throw UnsupportedOperationException(std::string(Self::NAME) + " is not an operation of " +
                                            datatype.getTypeAsString());
    }
};

}  // namespace mirelto
