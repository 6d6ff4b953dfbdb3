#include "app/services/BusyState.h"
#include "app/shell/ProgramObjects.h"
#include "platform/media/InProcessMediaCalls.h"
#include "support/PrivateDesktop.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

namespace {

// Every test case starts its own X session through startXApplication(): after each one the
// session ends, so a run of many cases in one process sees what a case run alone sees.
class SessionPerTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { kivano::test::stopXApplication(); }
};

} // namespace

// What the tests make of the program's own objects calls the media code linked into them and asks
// a busy state of its own. Every test runs on a desktop of its own, whatever this machine's is.
int main(int argc, char** argv)
{
    const kivano::test::PrivateDesktop desktop;
    static kivano::InProcessMediaCalls media;
    static kivano::BusyState busy;
    kivano::ProgramObjects::makeFrom({media, busy});
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SessionPerTest);
    const int result = RUN_ALL_TESTS();
    kivano::test::stopXApplication();
    return result;
}
