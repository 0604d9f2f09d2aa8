/*
 * Replaces the global `operator new` and `operator delete` with malloc and free, so that guard
 * objects can measure allocations or make them fail. A guard's constructor sets a variable that
 * `operator new` consults, and its destructor clears it instead of restoring the previous value,
 * so guards of one kind must not be nested.
 */
#include "support/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t* largestAllocation = nullptr;
thread_local std::size_t* allocatedBytes = nullptr;
// A default id matches no running thread, so nothing fails.
std::atomic<std::thread::id> failingThread{std::thread::id()};  // Set for another thread.

}  // namespace

// Out of line, so that no caller sees these pair malloc with free.
void* operator new(std::size_t size) {
    if (failingThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        throw std::bad_alloc();
    }
    if (largestAllocation && size > *largestAllocation) *largestAllocation = size;
    if (allocatedBytes) *allocatedBytes += size;
    // malloc(0) may return null, which would pass for exhausted memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace mirelto::test {

LargestAllocation::LargestAllocation(std::size_t& largest) { largestAllocation = &largest; }
LargestAllocation::~LargestAllocation() { largestAllocation = nullptr; }

AllocatedBytes::AllocatedBytes(std::size_t& total) { allocatedBytes = &total; }
AllocatedBytes::~AllocatedBytes() { allocatedBytes = nullptr; }

FailingAllocations::FailingAllocations(std::thread::id thread) { failingThread = thread; }
FailingAllocations::~FailingAllocations() { failingThread = std::thread::id(); }

}  // namespace mirelto::test
