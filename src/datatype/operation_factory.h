#pragma once

#include <map>

#include "datatype/operation.h"
#include "util/immortal.h"

namespace mirelto {

/// Turns a type number into the reader of that operation's body. Filled while the library loads.
class OperationFactory {
public:
    using Creator = OperationPtr (*)(ByteView body);

    static OperationFactory& getInstance() { return util::immortal<OperationFactory>(); }

    /// The first creator of a number stays.
    void add(int typeNum, Creator creator) { creators_.emplace(typeNum, creator); }

    /// Null for a number that is not registered.
    Creator lookup(int typeNum) const {
        const auto found = creators_.find(typeNum);
        return found == creators_.end() ? nullptr : found->second;
    }

private:
    std::map<int, Creator> creators_;
};

/// A static instance registers the operation classes that its source file defines.
template <typename... Operations>
struct OperationRegisterer {
    OperationRegisterer() {
        (OperationFactory::getInstance().add(Operations::TYPE_NUM, &Operations::create), ...);
    }
};

}  // namespace mirelto
