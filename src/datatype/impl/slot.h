#pragma once

#include "core/clocks.h"
#include "mirelto/value.h"
#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {

/// A value with the timestamp of the write that made it: the unit of last-writer-wins in
/// variables, arrays and maps.
struct Slot {
    Value value;
    Timestamp timestamp = Timestamp::minimum();

    static Slot read(Unpacker& unpacker) {
        return {unpacker.readValue(), unpacker.readTimestamp()};
    }
    Packer& write(Packer& packer) const {
        return packer.writeValue(value).writeTimestamp(timestamp);
    }
    ByteArray pack() const {
        Packer packer;
        return write(packer).take();
    }
    std::size_t size() const { return value.size() + Timestamp::size(); }

    /// An equal timestamp is the same write again, and changes nothing.
    bool losesTo(const Timestamp& write) const { return timestamp < write; }
};

}  // namespace mirelto
