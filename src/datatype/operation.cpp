/*
 * Turns operations into bytes and back: type number, state, id and body, in that order on both
 * sides. The type number picks the factory function that decodes the body, so an unregistered type
 * throws before an operation is built.
 */
#include "datatype/operation.h"

#include <fmt/format.h>

#include "datatype/operation_factory.h"
#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {

OperationPtr Operation::createOperation(ByteView bytes) {
    Unpacker unpacker(bytes);
    const auto typeNum = unpacker.readByte();
    const auto state = static_cast<ExtendedState>(unpacker.readByte());
    auto id = unpacker.readData();
    const auto body = unpacker.readDataView();

    const auto create = OperationFactory::getInstance().lookup(typeNum);
    if (!create) throw UnreigsteredOperationException();
    auto operation = create(body);
    operation->setDatatypeState(state);
    operation->setOperationId(OperationId::createOperationId(std::move(id)));
    return operation;
}

bool Operation::isApplicable(ExtendedState state) const {
    return state == ExtendedState::LOCALLY_STORED || state == ExtendedState::ATTACHED ||
           state == ExtendedState::MEMORY_ONLY;
}

void Operation::setOperationId(const OperationId& id) {
    id_ = id;
    // Overwrites any local clock set before, so setLocalLamport has to come after this call: an id
    // at 12 resets a local clock of 15 to 12.
    localLamport_ = id.getLamport();
}

ByteArray Operation::pack() const {
    return Packer()
        .writeByte(getTypeNum())
        .writeByte(static_cast<std::int8_t>(datatypeState_))
        .writeData(id_.pack())
        .writeData(doPack())
        .take();
}

std::string Operation::toString() const {
    return fmt::format("Name({}), Type({}), LocalLamport({}), {}", getName(), getTypeNum(),
                       localLamport_, id_.toString());
}

}  // namespace mirelto
