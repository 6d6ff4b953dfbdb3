#include "platform/media/ScreenStream.h"
#include "platform/screens/Screens.h"
#include "support/XSession.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace kivano;

// A tick whose frame the receiver cannot take grabs nothing; what it should have shown comes at
// the next tick the receiver can take, though the screen stays still from then on.
TEST(ScreenStreamOnX, AFrameTheReceiverCouldNotTakeComesWhenItCan)
{
    test::startXApplication();
    const Screen screen = Screens::list().at(0);
    ScreenStream stream({screen.name, QRect(screen.nativeGeometry.topLeft(), QSize(64, 48)), 60, false, false, 1});
    std::atomic<int> asked{0};
    std::atomic<int> frames{0};
    ScreenStream::Handlers handlers;
    handlers.ready = [&] { return ++asked > 3; };
    handlers.frame = [&](const ScreenStream::Frame&) { ++frames; };
    QString error;
    ASSERT_TRUE(stream.start(handlers, &error)) << error.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return frames.load() > 0; }, 3000));
    stream.stop();
    EXPECT_GE(asked.load(), 4);
}

// A press on a still screen brings a frame for the painter at once: what the press started
// (a ripple) is in the movie though nothing else changes.
TEST(ScreenStreamOnX, APressOnAStillScreenBringsAPaintedFrame)
{
    test::startXApplication();
    const Screen screen = Screens::list().at(0);
    const QRect region(screen.nativeGeometry.topLeft(), QSize(64, 48));
    ASSERT_EQ(test::runTool({"xdotool", "mousemove", QString::number(region.center().x()),
                             QString::number(region.center().y())})
                  .exitCode,
              0);
    ScreenStream stream({screen.name, region, 30, false, true, 1});
    std::atomic<int> presses{0};
    std::atomic<int> frames{0};
    std::atomic<int> paintedAfterAPress{0};
    ScreenStream::Handlers handlers;
    handlers.frame = [&](const ScreenStream::Frame&) { ++frames; };
    handlers.pressed = [&](int button, QPoint, quint32) { presses += button == 3; };
    handlers.paint = [&](QImage&, QPoint, qint64) {
        paintedAfterAPress += presses.load() > 0;
        return false;
    };
    QString error;
    ASSERT_TRUE(stream.start(handlers, &error)) << error.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return frames.load() > 0; }, 3000));
    // Ticks go by on the still screen without a frame.
    const int still = frames.load();
    const qint64 ticks = stream.stats().ticks;
    ASSERT_TRUE(test::waitUntil([&] { return stream.stats().ticks >= ticks + 5; }, 5000));
    ASSERT_EQ(frames.load(), still) << "nothing changed";

    ASSERT_EQ(test::runTool({"xdotool", "click", "3"}).exitCode, 0);
    ASSERT_TRUE(test::waitUntil([&] { return presses.load() > 0; }, 5000));
    EXPECT_TRUE(test::waitUntil([&] { return paintedAfterAPress.load() > 0; }, 3000));
    stream.stop();
    EXPECT_GT(frames.load(), still);
}
