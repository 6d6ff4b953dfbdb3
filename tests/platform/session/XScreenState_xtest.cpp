#include "platform/session/DisplayPower.h"
#include "platform/session/XScreenSaver.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

// The X server's answers are asked without waiting: nothing is known before the first one comes,
// and later reads follow the server.
TEST(XScreenState, NothingIsKnownBeforeTheServerAnswersThenReadsFollowIt)
{
    startXApplication({.width = 640, .height = 480});
    XScreenSaver saver;
    DisplayPower power;
    EXPECT_EQ(saver.isActive(), std::nullopt);
    EXPECT_EQ(power.isAsleep(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return saver.isActive() == false; }, 2000));
    EXPECT_TRUE(waitUntil([&] { return power.isAsleep() == false; }, 2000)) << "Xvfb's display is on";

    ASSERT_EQ(runTool({"xset", "s", "activate"}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return saver.isActive() == true; }, 2000));
    ASSERT_EQ(runTool({"xset", "s", "reset"}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return saver.isActive() == false; }, 2000));
}

