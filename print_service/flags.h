#pragma once
// The print service's process-wide flags, single bytes shared between threads
// without a lock (relaxed loads and stores: nothing else is handed over
// through them).

#include <atomic>

namespace tavrel {

// Set once by the control handler on STOP or SHUTDOWN; never cleared.
extern std::atomic<bool> stop_requested;

// Set while the product pipe exists; cleared by the stop steps before the
// pipe is closed.
extern std::atomic<bool> pipe_listening;

inline bool stop_is_requested() { return stop_requested.load(std::memory_order_relaxed); }

}  // namespace tavrel
