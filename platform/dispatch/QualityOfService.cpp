#include "platform/dispatch/QualityOfService.h"

#include <sys/resource.h>
#include <unistd.h>

namespace kivano::QualityOfService {

namespace {

// Niceness is kept per thread on Linux. Five steps make the thread's share of a contended core
// about a third of the GUI thread's, and still three times that of a build run under nice.
constexpr int kUserInitiatedNice = 5;

} // namespace

void markUserInitiated()
{
    thread_local bool marked = false;
    if (marked)
        return;
    marked = true;
    // A failure leaves the thread at the usual priority, which is only slower for the interface.
    ::setpriority(PRIO_PROCESS, ::gettid(), kUserInitiatedNice);
}

} // namespace kivano::QualityOfService
