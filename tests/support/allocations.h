#pragma once

#include <cstddef>

// What this thread allocates while a recorder lives. A suite that links the recording replaces
// `operator new` for its whole program.
namespace mirelto::test {

/// Records in `largest` the size of the largest single allocation.
class LargestAllocation {
public:
    explicit LargestAllocation(std::size_t& largest);
    LargestAllocation(const LargestAllocation&) = delete;
    ~LargestAllocation();
};

/// Adds to `total` the size of every allocation.
class AllocatedBytes {
public:
    explicit AllocatedBytes(std::size_t& total);
    AllocatedBytes(const AllocatedBytes&) = delete;
    ~AllocatedBytes();
};

}  // namespace mirelto::test
