/*
 * The panel's state is read through a reported callback at query time, and an open panel alone
 * does not make the state busy.
 */
#include "app/services/BusyState.h"

#include <gtest/gtest.h>

using namespace kivano;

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
