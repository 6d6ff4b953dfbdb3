/*
 * Pins down the number derived from a monitor's name and the order in which monitors are listed.
 * Both depend only on the monitor data passed in, so the tests need no real screen.
 */
#include "core/MonitorOrder.h"

#include <gtest/gtest.h>

using kivano::MonitorInfo;
namespace MonitorOrder = kivano::MonitorOrder;

TEST(MonitorOrder, DisplayNumberIsFnv1aOfTheName)
{
    // Reference values of 32-bit FNV-1a.
    EXPECT_EQ(MonitorOrder::displayNumber(""), 0x811c9dc5u);
    // A change to the hash would give known monitors new numbers, hence the fixed values.
    EXPECT_EQ(MonitorOrder::displayNumber("a"), 0xe40c292cu);
    EXPECT_EQ(MonitorOrder::displayNumber("foobar"), 0xbf9cf968u);
    EXPECT_NE(MonitorOrder::displayNumber("LEFT"), MonitorOrder::displayNumber("RIGHT"));
}

TEST(MonitorOrder, PrimaryFirstThenPositionThenName)
{
    const MonitorInfo right{"RIGHT", QRect(1920, 0, 1920, 1080)};
    const MonitorInfo left{"LEFT", QRect(0, 0, 1920, 1080)};
    const MonitorInfo below{"BELOW", QRect(0, 1080, 1920, 1080)};
    const MonitorInfo twinA{"A", QRect(0, 0, 1920, 1080)};
    // x counts before y: BELOW at (0, 1080) comes before RIGHT at (1920, 0).
    EXPECT_EQ(MonitorOrder::sorted({right, below, left}), (QList<MonitorInfo>{left, below, right}));
    // Both start at (0, 0), so the name decides.
    EXPECT_EQ(MonitorOrder::sorted({left, twinA}), (QList<MonitorInfo>{twinA, left}));

    MonitorInfo primaryRight = right;
    primaryRight.primary = true;
    EXPECT_EQ(MonitorOrder::sorted({left, primaryRight}), (QList<MonitorInfo>{primaryRight, left}));
}
