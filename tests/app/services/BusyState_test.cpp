#include "app/services/BusyState.h"

#include <gtest/gtest.h>

using namespace kivano;
using Activity = BusyState::Activity;

TEST(BusyState, EachActivityIsBusyUntilItEnds)
{
    const Activity activities[] = {Activity::capture,          Activity::recording,  Activity::stackCapture,
                                   Activity::annotationEditor, Activity::trimEditor, Activity::hotkeyRecording};
    for (const Activity activity : activities) {
        BusyState busy;
        bool idle = false;
        for (const Activity other : activities)
            busy.report(other, [&] { return idle; });
        bool underWay = false;
        busy.report(activity, [&] { return underWay; });
        EXPECT_FALSE(busy.isBusy()) << int(activity);
        underWay = true;
        EXPECT_TRUE(busy.isBusy()) << int(activity);
        EXPECT_FALSE(busy.firstRunPanelOpen()) << int(activity);
        underWay = false;
        EXPECT_FALSE(busy.isBusy()) << int(activity);
    }
}

TEST(BusyState, NothingReportedIsNotBusyAndAWithdrawnActivityNoLongerCounts)
{
    BusyState busy;
    EXPECT_FALSE(busy.isBusy());
    EXPECT_FALSE(busy.firstRunPanelOpen());
    busy.report(Activity::hotkeyRecording, [] { return true; });
    ASSERT_TRUE(busy.isBusy());
    busy.report(Activity::hotkeyRecording, {});
    EXPECT_FALSE(busy.isBusy());
}

TEST(BusyState, AReportReplacesTheOneBeforeForItsActivity)
{
    BusyState busy;
    busy.report(Activity::recording, [] { return true; });
    busy.report(Activity::recording, [] { return false; });
    EXPECT_FALSE(busy.isBusy());
}

TEST(BusyState, TheOpenFirstRunPanelIsNotBusy)
{
    BusyState busy;
    bool open = false;
    busy.reportFirstRunPanel([&] { return open; });
    EXPECT_FALSE(busy.firstRunPanelOpen());
    open = true;
    EXPECT_TRUE(busy.firstRunPanelOpen());
    EXPECT_FALSE(busy.isBusy()) << "the panel waits for the activities, not for itself";
    busy.reportFirstRunPanel({});
    EXPECT_FALSE(busy.firstRunPanelOpen());
}
