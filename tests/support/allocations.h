#pragma once

#include <cstddef>
#include <thread>

// What this thread allocates while a recorder lives, and allocations that fail. A suite that links
// the recording replaces `operator new` for its whole program.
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

/// Makes every allocation of `thread` fail, as when memory runs out, while this lives.
class FailingAllocations {
public:
    explicit FailingAllocations(std::thread::id thread);
    FailingAllocations(const FailingAllocations&) = delete;
    ~FailingAllocations();
};

}  // namespace mirelto::test
