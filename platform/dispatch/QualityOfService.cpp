#include "platform/dispatch/QualityOfService.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kivano::QualityOfService {

namespace {

// Niceness is kept per thread on Linux. Five steps below the process's own make the thread's share
// of a contended core about a third of the GUI thread's.
constexpr int kUserInitiatedSteps = 5;
constexpr int kLowestPriority = 19;
// Well under a frame's work, well over a context switch.
constexpr uint64_t kShortSliceNanoseconds = 500'000;

// The kernel's own, which the C library of the day does not declare.
struct SchedulingAttributes {
    uint32_t size = sizeof(SchedulingAttributes);
    uint32_t policy = SCHED_OTHER;
    uint64_t flags = 0;
    int32_t nice = 0;
    uint32_t priority = 0;
    uint64_t runtime = 0; // the slice, for a thread of the usual policy
    uint64_t deadline = 0;
    uint64_t period = 0;
    uint32_t utilizationMin = 0;
    uint32_t utilizationMax = 0;
};

} // namespace

void markUserInitiated()
{
    thread_local bool marked = false;
    if (marked)
        return;
    marked = true;
    // A failure leaves the thread at the usual priority, which is only slower for the interface.
    // Relative to where the thread stands: a program started under nice must not be raised.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, ::gettid());
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, ::gettid(), std::min(current + kUserInitiatedSteps, kLowestPriority));
}

void markLatencySensitive()
{
    // A failure leaves the thread's usual slices, which only make it wake later on a busy machine.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, ::gettid());
    if (errno != 0)
        return;
    SchedulingAttributes attributes;
    attributes.nice = current;
    attributes.runtime = kShortSliceNanoseconds;
    ::syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace kivano::QualityOfService
