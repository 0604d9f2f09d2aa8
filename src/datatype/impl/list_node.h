#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/clocks.h"
#include "mirelto/value.h"
#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {

/// Names a list element on every replica: the operation that inserted it, and its place there.
struct HashKey {
    Timestamp timestamp;
    std::int32_t offset = 0;

    static constexpr std::size_t size() { return Timestamp::size() + sizeof offset; }

    static HashKey fromBytes(ByteArray bytes) {
        Unpacker unpacker(std::move(bytes));
        return {unpacker.readTimestamp(), unpacker.hasMore() ? unpacker.readInt() : 0};
    }

    ByteArray getBytes() const {
        Packer packer;
        packer.writeTimestamp(timestamp);
        if (offset != 0) packer.writeInt(offset);
        return packer.take();
    }

    bool operator<(const HashKey& other) const {
        const int order = timestamp.compareTo(other.timestamp);
        return order != 0 ? order < 0 : offset < other.offset;
    }
};

/// A list element. A removed one stays as a tombstone, since other clients may still insert
/// after it.
struct Node {
    HashKey key;
    bool live = false;
    Value value = {};
    /// When it was removed or, while it is live, last set. Null before either.
    Timestamp removedTimestamp = Timestamp::null();

    /// A null timestamp lies in epoch -1, so it needs a rule of its own to be the oldest.
    bool wasTouchedBefore(const Timestamp& timestamp) const {
        return removedTimestamp.isNull() || removedTimestamp < timestamp;
    }

    /// Everything but the value.
    ByteArray getMetaBytes() const {
        Packer packer;
        packer.writeInt((live ? LIVE : 0) | (key.offset != 0 ? HAS_OFFSET : 0) |
                        (removedTimestamp.isNull() ? 0 : TOUCHED));
        packer.writeTimestamp(key.timestamp);
        if (key.offset != 0) packer.writeInt(key.offset);
        if (!removedTimestamp.isNull()) packer.writeTimestamp(removedTimestamp);
        return packer.take();
    }

    static Node constructByMetaBytes(ByteArray bytes) {
        Unpacker unpacker(std::move(bytes));
        const auto flags = unpacker.readByte();
        Node node{{unpacker.readTimestamp()}, (flags & LIVE) != 0};
        if (flags & HAS_OFFSET) node.key.offset = unpacker.readInt();
        if (flags & TOUCHED) node.removedTimestamp = unpacker.readTimestamp();
        return node;
    }

private:
    enum Flag { LIVE = 0x01, HAS_OFFSET = 0x02, TOUCHED = 0x04 };
};

}  // namespace mirelto
