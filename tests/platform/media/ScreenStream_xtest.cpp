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
