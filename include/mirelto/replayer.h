#pragma once

#include <memory>
#include <stdexcept>
#include <utility>

#include "mirelto/datatype.h"

namespace mirelto {

/// Steps a private copy of a datatype, loaded from the database, through its stored operations.
/// It is for one thread at a time.
class MIRELTO_API DatatypeReplayer {
public:
    virtual ~DatatypeReplayer() = default;

    virtual bool hasNext() = 0;
    /// Takes one step and returns the copy. Throws `std::out_of_range` after the last.
    virtual std::shared_ptr<Datatype> next() = 0;
};

/// A `DatatypeReplayer` of the kind `T`. It is false, and has no steps, when none could be made.
template <typename T>
class Replayer {
public:
    explicit Replayer(std::shared_ptr<DatatypeReplayer> replayer)
        : replayer_(std::move(replayer)) {}

    explicit operator bool() const { return replayer_ != nullptr; }
    bool hasNext() { return replayer_ && replayer_->hasNext(); }

    std::shared_ptr<T> next() {
        if (!replayer_) throw std::out_of_range("Replayer has no more operation to apply");
        return std::static_pointer_cast<T>(replayer_->next());
    }

private:
    std::shared_ptr<DatatypeReplayer> replayer_;
};

}  // namespace mirelto
