#pragma once

#include <memory>

#include <fmt/format.h>

#include "datatype/operation_factory.h"
#include "datatype/state_operations.h"
#include "support/bytes.h"
#include "support/describe.h"
#include "support/memory_helper.h"

namespace mirelto::test {

using Bundle = OperationQueuePack;

/// An operation of another client, from its literal body.
inline OperationPtr remote(int typeNum, std::string_view body, std::int64_t lamport = 1,
                           std::int32_t clientNum = 9) {
    auto operation = OperationFactory::getInstance().lookup(typeNum)(hex(body));
    operation->setOperationId({MIN_EPOCH, lamport, clientNum, MIN_SEQUENCE + 1});
    return operation;
}

/// The digits of a timestamp of the first epoch, for use in a literal body.
inline std::string at(int lamport, int clientNum) {
    return fmt::format(" D3 8000 {:012x} {:02x} ", lamport, clientNum);
}

/// A datatype over a `MemoryHelper`, with the test playing the service.
template <typename T>
class Replica {
public:
    explicit Replica(std::int32_t clientNum, const TypeInfo& typeInfo = {},
                     int typeNum = typeNumOf())
        : datatype(std::static_pointer_cast<T>(
              DatatypeFactory::createDatatype("key", typeNum, typeInfo))) {
        impl().setId(1);
        impl().updateClientNum(clientNum);
        impl().setHelper(helper);
        static_cast<void>(helper->updateDatatype(datatype));
    }

    /// Creates the datatype and has the service confirm it, at clock 1 and checkpoint 1.
    Replica& attached() {
        if (!datatype->create(Permission::READ_WRITE) || !apply(reply({}, Bundle::CREATE, 1))) {
            throw std::logic_error("Cannot create the datatype");
        }
        return *this;
    }

    T* operator->() const { return datatype.get(); }
    DatatypeImpl& impl() const { return *datatype->getImpl(); }
    std::string content() const { return contentOf(*datatype); }

    /// What the next request would carry.
    OperationList unsent() const {
        const auto request = impl().createOperationQueuePack();
        return request ? OperationQueue::unpack(request->getOperationQueue().pack()).asList()
                       : OperationList();
    }

    /// The body of the latest unsent operation.
    ByteArray lastBody() const {
        Unpacker packed(unsent().back()->pack());
        packed.readByte();
        packed.readByte();
        packed.readData();
        return packed.readData();
    }

    /// A bundle that follows on from the checkpoint and acknowledges that many more own operations.
    Bundle reply(const OperationList& operations, int flags = 0, int acknowledged = 0) const {
        const auto& from = impl().getCheckPoint();
        const auto length = static_cast<std::int64_t>(operations.size()) + acknowledged;
        return bundle(operations,
                      {from.getLamport() + length, from.getSequenceNum() + acknowledged}, flags);
    }

    /// A snapshot at that clock, a little further on in the log, that lacks all unsent operations.
    OperationPtr snapshot(std::string_view content, std::int64_t lamport = 1,
                          ByteArray acl = {}) const {
        const auto& from = impl().getCheckPoint();
        auto operation = std::make_shared<OperationSnapshot>(hex(content), from.getLamport() + 5,
                                                             std::move(acl));
        operation->setOperationId({epoch, lamport, 0, from.getSequenceNum()});
        return operation;
    }

    Bundle snapshotReply(const OperationPtr& snapshot) const {
        return bundle({snapshot}, static_cast<OperationSnapshot&>(*snapshot).getCheckPoint(),
                      Bundle::SNAPSHOT);
    }

    Bundle bundle(const OperationList& operations, const CheckPoint& checkPoint, int flags) const {
        return {impl().getUuid(),           "key",      impl().getTypeNum(),  epoch,
                OperationQueue(operations), checkPoint, impl().getTypeInfo(), flags};
    }

    /// By way of its bytes, as a real reply comes.
    bool apply(const Bundle& sent) const {
        auto arrived = Bundle::unpack(sent.pack());
        return impl().applyPushPullReply(arrived);
    }

    bool receive(const OperationList& operations) const { return apply(reply(operations)); }

    void restart() {
        const auto [stored, later] = helper->load();
        datatype = std::static_pointer_cast<T>(stored);
        impl().setHelper(helper);
        impl().restore(later);
    }

    std::shared_ptr<MemoryHelper> helper = std::make_shared<MemoryHelper>();
    std::shared_ptr<T> datatype;
    std::int16_t epoch = MIN_EPOCH;  // The service's.

private:
    static int typeNumOf() { return T::TYPE_NUM; }
};

}  // namespace mirelto::test
