#pragma once

namespace kivano::QualityOfService {

// Marks the calling thread as doing work the user asked for and waits on, but below the GUI
// thread that draws what the user sees: on a busy machine the interface keeps its frames while
// such work takes the rest. Lasts for the thread's life; a pool thread keeps it between tasks.
void markUserInitiated();

// Marks the calling thread as one that wakes on a clock for short work that must not wait: the
// scheduler gives it short slices, so it runs soon after waking, ahead of threads that compute
// for long at the same priority, without a larger share. Its priority is kept. Kernels before
// 6.12 ignore it.
void markLatencySensitive();

} // namespace kivano::QualityOfService
