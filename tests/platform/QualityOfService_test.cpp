#include "platform/dispatch/QualityOfService.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

using namespace kivano;

namespace {

int niceness()
{
    return ::getpriority(PRIO_PROCESS, ::gettid());
}

// The calling thread's slice as the kernel reports it, in nanoseconds.
uint64_t slice()
{
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
        uint32_t utilizationMin, utilizationMax;
    } attributes{};
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return 0;
    return attributes.runtime;
}

// Slices of threads of the usual policy can be chosen from Linux 6.12 on.
bool kernelHasChosenSlices()
{
    utsname name{};
    int major = 0;
    int minor = 0;
    return ::uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2
        && (major > 6 || (major == 6 && minor >= 12));
}

} // namespace

// Only the marked thread steps back, once however often it is marked; the thread that draws the
// interface keeps its place.
TEST(QualityOfService, AUserInitiatedThreadYieldsToTheRestOfTheProcess)
{
    const int before = niceness();
    int marked = 0;
    int markedAgain = 0;
    std::thread worker([&] {
        QualityOfService::markUserInitiated();
        marked = niceness();
        QualityOfService::markUserInitiated();
        markedAgain = niceness();
    });
    worker.join();
    EXPECT_GT(marked, before);
    EXPECT_EQ(markedAgain, marked);
    EXPECT_EQ(niceness(), before);
}

// A thread that steps back and then asks for short slices gets them and stays where it stepped
// back to: asking must never raise its priority.
TEST(QualityOfService, ALatencySensitiveThreadGetsShortSlicesAndKeepsItsPriority)
{
    int stepped = 0;
    int after = 0;
    uint64_t sliceBefore = 0;
    uint64_t sliceAfter = 0;
    std::thread worker([&] {
        QualityOfService::markUserInitiated();
        stepped = niceness();
        sliceBefore = slice();
        QualityOfService::markLatencySensitive();
        after = niceness();
        sliceAfter = slice();
    });
    worker.join();
    EXPECT_EQ(after, stepped);
    if (!kernelHasChosenSlices())
        GTEST_SKIP() << "this kernel keeps its own slices";
    EXPECT_LT(sliceAfter, sliceBefore);
    EXPECT_EQ(sliceAfter, 500'000u);
}
