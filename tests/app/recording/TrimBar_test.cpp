/*
 * Drives the bar with mouse events sent straight to the child widget under a handle, then reads
 * back the range and the signals. The fixture shows a bar 700 pixels wide over ten seconds, and
 * drag() turns seconds into pixels through the bar's own pointAt(). Each test sets the range or
 * the trimming mode first and drags afterwards, because both decide what a press does.
 */
#include "app/recording/TrimBar.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QApplication>
#include <cmath>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// A bar over a ten-second movie, trimming.
class TrimBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.resize(700, 60);
        bar.setDuration(10);
        bar.setTrimming(true);
        bar.show();
    }

    // Takes the handle by its middle and lets go `seconds` further along the film.
    void drag(TrimBar::Handle handle, double seconds)
    {
        const QRect grip = bar.handleRect(handle);
        QWidget* strip = bar.childAt(grip.center());
        ASSERT_TRUE(strip);
        const QPoint from = strip->mapFrom(&bar, grip.center());
        // Measures the distance with times from 0 up and puts the sign back afterwards, so -5 s
        // becomes the pixel width of 5 s, taken leftwards.
        const int along = bar.pointAt(std::abs(seconds)).x() - bar.pointAt(0).x();
        const QPoint to = from + QPoint(seconds < 0 ? -along : along, 0);
        const auto send = [strip](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, at, strip->mapToGlobal(at), button, held, {});
            QApplication::sendEvent(strip, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    TrimBar bar{nullptr};
};

} // namespace

TEST_F(TrimBarTest, HandlesNeverCrossAndTheEndAtTheMovieEndIsNone)
{
    // A start of 1 moved by 8 would land on 9, past the end at 4, and stops at 3.9; an end of 6
    // moved by -5 would land on 1 and stops at 3.1. The handles thus stay 0.1 s apart.
    const struct {
        const char* what;
        double start;
        std::optional<double> end;
        TrimBar::Handle handle;
        double by;
        double expectedStart;
        std::optional<double> expectedEnd;
    } cases[] = {
        {"start moved on", 0, std::nullopt, TrimBar::Handle::start, 2, 2, std::nullopt},
        {"start past the end stops short of it", 1, 4, TrimBar::Handle::start, 8, 3.9, 4},
        {"end before the start stops short of it", 3, 6, TrimBar::Handle::end, -5, 3, 3.1},
        {"end beyond the movie runs to its end", 0, 6, TrimBar::Handle::end, 9, 0, std::nullopt},
        {"start before the movie is its beginning", 2, std::nullopt, TrimBar::Handle::start, -5, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        bar.setRange(c.start, c.end);
        QSignalSpy moved(&bar, &TrimBar::rangeMoved);
        drag(c.handle, c.by);
        EXPECT_FALSE(moved.isEmpty()) << c.what;
        // Handles move by whole pixels, so times are only near. The tolerance is half the 0.1 s
        // gap, which still tells a stopped handle from a touching one.
        EXPECT_NEAR(bar.start(), c.expectedStart, 0.05) << c.what;
        EXPECT_EQ(bar.end().has_value(), c.expectedEnd.has_value()) << c.what;
        if (bar.end() && c.expectedEnd)
            EXPECT_NEAR(*bar.end(), *c.expectedEnd, 0.05) << c.what;
    }
}

TEST_F(TrimBarTest, HandlesStayPutWhileTrimmingIsOffButThePlayheadMoves)
{
    bar.setTrimming(false);
    EXPECT_FALSE(bar.okButton()->isEnabled());
    QSignalSpy scrubbed(&bar, &TrimBar::scrubbed);
    drag(TrimBar::Handle::start, 3);
    EXPECT_EQ(bar.start(), 0);
    ASSERT_FALSE(scrubbed.isEmpty()) << "a press off the handles moves the playhead";

    bar.setTrimming(true);
    QSignalSpy finished(&bar, &TrimBar::finished);
    bar.okButton()->click();
    bar.cancelButton()->click();
    ASSERT_EQ(finished.size(), 2);
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_FALSE(finished[1][0].toBool());
}
