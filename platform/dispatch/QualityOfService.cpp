#include "platform/dispatch/QualityOfService.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace kivano::QualityOfService {

namespace {

// Niceness is kept per thread on Linux. Five steps below the process's own make the thread's share
// of a contended core about a third of the GUI thread's.
constexpr int kUserInitiatedSteps = 5;
constexpr int kLowestPriority = 19;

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

} // namespace kivano::QualityOfService
