#include "platform/dispatch/QualityOfService.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace kivano;

namespace {

int niceness()
{
    return ::getpriority(PRIO_PROCESS, ::gettid());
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
