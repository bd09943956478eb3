#pragma once
// Makes one large allocation fail, as running out of memory would, so a test
// can see what a failure in the middle of loading does. The test binary
// replaces the global allocation functions for this; unarmed they behave as
// usual.

#include <cstddef>

// The allocation of at least `bytes` that comes after `skip` such
// allocations throws std::bad_alloc; then the hook disarms itself.
void FailLargeAllocation(std::size_t bytes, int skip);
void DisarmAllocationFailure();
// How many allocations of at least the armed size were seen since arming.
int LargeAllocationsSeen();
