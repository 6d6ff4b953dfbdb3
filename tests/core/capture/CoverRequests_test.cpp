/*
 * Exercises the counting that decides which displays are covered, and at which level. Requests for
 * all displays and for a single one are counted apart, and an end must repeat the arguments of its
 * begin to lower the right count. A manual switch covers everything too, independent of the
 * counts.
 */
#include "core/capture/CoverRequests.h"

#include <gtest/gtest.h>

using kivano::CoverRequests;
using Level = CoverRequests::Level;

namespace {
const QList<quint32> kDisplays{1, 2, 3};
}

TEST(CoverRequests, RecordingKeepsItsScreenWhenTheSnapshotEnds)
{
    CoverRequests cover;
    cover.begin(2, false);            // a recording on display 2
    cover.begin(std::nullopt, false); // a snapshot of every display
    EXPECT_EQ(cover.covered(kDisplays), (QSet<quint32>{1, 2, 3}));
    cover.end(std::nullopt, false);
    // Ending the snapshot lowers only the all-display count, so the recording's own request still
    // holds display 2.
    EXPECT_EQ(cover.covered(kDisplays), (QSet<quint32>{2}));
    cover.end(2, false);
    EXPECT_TRUE(cover.covered(kDisplays).isEmpty());
    EXPECT_EQ(cover.temporaryCount(2), 0);
}

TEST(CoverRequests, OverlappingRequestsHoldUntilBothEnd)
{
    CoverRequests cover;
    cover.begin(std::nullopt, false);
    cover.begin(std::nullopt, false);
    // A plain flag would uncover the displays here; the count goes from 2 to 1.
    cover.end(std::nullopt, false);
    EXPECT_EQ(cover.covered(kDisplays).size(), 3);
    cover.end(std::nullopt, false);
    EXPECT_TRUE(cover.covered(kDisplays).isEmpty());
}

TEST(CoverRequests, WidgetsKeptOnlyWhileEveryAllDisplayRequestKeepsThem)
{
    CoverRequests cover;
    cover.begin(std::nullopt, true);
    EXPECT_EQ(cover.level(1), Level::belowWidgets);
    cover.begin(std::nullopt, false);
    // Two requests cover all displays but only one keeps the widgets, so the covers rise above
    // them until the other ends.
    EXPECT_EQ(cover.level(1), Level::aboveWidgets);
    cover.end(std::nullopt, false);
    EXPECT_EQ(cover.level(1), Level::belowWidgets);

    cover.begin(3, false); // a single-display request stays above the widgets
    EXPECT_EQ(cover.level(3), Level::aboveWidgets);
    EXPECT_EQ(cover.level(1), Level::belowWidgets);

    cover.setManuallyHidden(true);
    // The manual switch outranks the request that keeps the widgets.
    EXPECT_EQ(cover.level(1), Level::aboveWidgets);
}

TEST(CoverRequests, ManualSwitchOutlivesACapture)
{
    CoverRequests cover;
    cover.begin(std::nullopt, false);
    cover.setManuallyHidden(true);
    cover.end(std::nullopt, false);
    EXPECT_EQ(cover.covered(kDisplays).size(), 3);
    cover.setManuallyHidden(false);
    EXPECT_TRUE(cover.covered(kDisplays).isEmpty());
}

TEST(CoverRequests, UnmatchedEndsStayAtZero)
{
    CoverRequests cover;
    // A count that fell to -1 would be brought back to 0 by the next begin, and nothing would be
    // covered.
    cover.end(std::nullopt, true);
    cover.end(5, false);
    EXPECT_EQ(cover.temporaryCount(), 0);
    EXPECT_EQ(cover.widgetKeepingCount(), 0);
    EXPECT_EQ(cover.temporaryCount(5), 0);
    cover.begin(std::nullopt, true);
    EXPECT_EQ(cover.covered(kDisplays).size(), 3); // the earlier ends were not banked
    EXPECT_EQ(cover.level(1), Level::belowWidgets);
}
