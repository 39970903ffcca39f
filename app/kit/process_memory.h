#pragma once

// Handing freed memory back to the system. The C library keeps the memory of large freed
// blocks (a page snapshot, a splash's frames, a long answer's decoded tree) for its next
// allocations; after a moment that will not come again soon, such as the splash going away or
// a list of thousands of records read, the App gives it back so the resident size shows what
// is in use.

namespace vellutara::kit {

// Gives the unused memory of the heap back to the system, on the calling thread; a no-op where
// the C library has no way to. Costs a walk of the heap, seconds once a long list has been
// freed: the benchmarks' own, while the App walks on the pool (scripts/check-heap-walks).
void releaseFreedMemory();

// The same a moment after the last of a run of calls, walking the heap on the background pool
// (releaseFreedMemoryAway): after a large answer is read, when what decoding it took has been
// let go, or after rows were dropped, once the list is at rest.
void releaseFreedMemorySoon();

}  // namespace vellutara::kit
