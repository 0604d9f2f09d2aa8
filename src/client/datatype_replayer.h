#pragma once

#include <cstddef>
#include <stdexcept>
#include <utility>

#include "datatype/datatype_impl.h"
#include "mirelto/replayer.h"

namespace mirelto {

/// Has one step for each stored operation. The first `contained` of them are in the copy's
/// snapshot already, and change nothing.
class DatatypeReplayerImpl final : public DatatypeReplayer {
public:
    DatatypeReplayerImpl(DatatypePtr copy, std::size_t contained, OperationList later)
        : datatype_(std::move(copy)), contained_(contained), operations_(std::move(later)) {}

    bool hasNext() override { return contained_ > 0 || !operations_.empty(); }

    DatatypePtr next() override {
        if (!hasNext()) throw std::out_of_range("Replayer has no more operation to apply");
        if (contained_ > 0) {
            --contained_;
        } else {
            datatype_->getImpl()->replay(*operations_.poll());
        }
        return datatype_;
    }

private:
    DatatypePtr datatype_;
    std::size_t contained_;
    OperationQueue operations_;
};

}  // namespace mirelto
