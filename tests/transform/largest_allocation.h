#pragma once

#include <cstddef>

namespace mirelto::test {

/// Records in `largest` the size of the largest single allocation that this thread makes while
/// the recorder lives. The suite's `operator new` does the recording.
class LargestAllocation {
public:
    explicit LargestAllocation(std::size_t& largest);
    LargestAllocation(const LargestAllocation&) = delete;
    ~LargestAllocation();
};

}  // namespace mirelto::test
