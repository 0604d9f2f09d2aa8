/*
 * Carries map changes as four operations: a put, a remove, and a batch form of each. Each is built
 * either from local arguments or from a packed body, and the reading constructor must take the
 * fields in the order doPack writes them: key first in the single forms, timestamp first in the
 * batch forms. Applying one calls putRemote or removeRemote key by key, with the operation's local
 * clock as the version, so that clock has to be set before applyTo runs.
 */
#pragma once

#include <list>
#include <map>
#include <utility>

#include "datatype/base_operation.h"
#include "datatype/impl/map_impl.h"

namespace mirelto {

class OperationMapPut final : public BaseOperation<OperationMapPut, MapImpl, BaseMapUpdateParam> {
public:
    static constexpr std::int8_t TYPE_NUM = 31;
    static constexpr char NAME[] = "MapPut";

    OperationMapPut(Value key, Slot write) : key_(std::move(key)), write_(std::move(write)) {}
    // The members are initialized in the order of their declaration, not of this list, so key_ has
    // to stay declared ahead of write_ for the key to be read first.
    explicit OperationMapPut(Unpacker& body) : key_(body.readValue()), write_(Slot::read(body)) {}

    std::size_t size() const override { return key_.size() + write_.size(); }
    void applyTo(MapImpl& map, BaseMapUpdateParam* param) const {
        map.putRemote(key_, write_.value, write_.timestamp, getLocalLamport(), param);
    }

private:
    ByteArray doPack() const override { return write_.write(Packer().writeValue(key_)).take(); }

    Value key_;
    Slot write_;
};

class OperationMapRemove final
    : public BaseOperation<OperationMapRemove, MapImpl, BaseMapUpdateParam> {
public:
    static constexpr std::int8_t TYPE_NUM = 32;
    static constexpr char NAME[] = "MapRemove";

    OperationMapRemove(Value key, const Timestamp& timestamp)
        : key_(std::move(key)), timestamp_(timestamp) {}
    explicit OperationMapRemove(Unpacker& body)
        : key_(body.readValue()), timestamp_(body.readTimestamp()) {}

    std::size_t size() const override { return key_.size() + Timestamp::size(); }
    void applyTo(MapImpl& map, BaseMapUpdateParam* param) const {
        map.removeRemote(key_, timestamp_, getLocalLamport(), param);
    }

private:
    ByteArray doPack() const override {
        return Packer().writeValue(key_).writeTimestamp(timestamp_).take();
    }

    Value key_;
    Timestamp timestamp_;
};

class OperationMapPuts final : public BaseOperation<OperationMapPuts, MapImpl, BaseMapUpdateParam> {
public:
    static constexpr std::int8_t TYPE_NUM = 33;
    static constexpr char NAME[] = "MapPuts";

    OperationMapPuts(std::map<Value, Value> values, const Timestamp& timestamp)
        : timestamp_(timestamp), values_(std::move(values)) {}
    explicit OperationMapPuts(Unpacker& body) : timestamp_(body.readTimestamp()) {
        for (auto count = body.readInt(); count > 0; --count) {
            // The key is read in a statement of its own because C++ leaves the order of function
            // arguments open; with both reads in one call, key and value could be swapped. A
            // repeated key keeps its last value.
            auto key = body.readValue();
            values_.insert_or_assign(std::move(key), body.readValue());
        }
    }

    std::size_t size() const override {
        // The count that doPack writes is left out: pairs of sizes 4 + 10 and 6 + 20 give 40 plus
        // the timestamp.
        auto total = Timestamp::size();
        for (const auto& [key, value] : values_) total += key.size() + value.size();
        return total;
    }
    void applyTo(MapImpl& map, BaseMapUpdateParam* param) const {
        for (const auto& [key, value] : values_) {
            map.putRemote(key, value, timestamp_, getLocalLamport(), param);
        }
    }

private:
    ByteArray doPack() const override {
        Packer packer;
        packer.writeTimestamp(timestamp_).writeCount(values_.size());
        for (const auto& [key, value] : values_) packer.writeValue(key).writeValue(value);
        return packer.take();
    }

    Timestamp timestamp_;
    std::map<Value, Value> values_;
};

class OperationMapRemoves final
    : public BaseOperation<OperationMapRemoves, MapImpl, BaseMapUpdateParam> {
public:
    static constexpr std::int8_t TYPE_NUM = 34;
    static constexpr char NAME[] = "MapRemoves";

    OperationMapRemoves(std::list<Value> keys, const Timestamp& timestamp)
        : timestamp_(timestamp), keys_(std::move(keys)) {}
    explicit OperationMapRemoves(Unpacker& body) : timestamp_(body.readTimestamp()) {
        // A count of zero or less leaves the list empty. Unlike the map in the batch put, the list
        // keeps repeated keys and their order.
        for (auto count = body.readInt(); count > 0; --count) keys_.push_back(body.readValue());
    }

    std::size_t size() const override { return Timestamp::size() + totalSize(keys_); }
    void applyTo(MapImpl& map, BaseMapUpdateParam* param) const {
        for (const auto& key : keys_) map.removeRemote(key, timestamp_, getLocalLamport(), param);
    }

private:
    ByteArray doPack() const override {
        Packer packer;
        packer.writeTimestamp(timestamp_).writeCount(keys_.size());
        for (const auto& key : keys_) packer.writeValue(key);
        return packer.take();
    }

    Timestamp timestamp_;
    std::list<Value> keys_;
};

}  // namespace mirelto
