#include "platform/sound/ShutterSound.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <gtest/gtest.h>

// With no sound server at all the shutter stays silent and never holds up a capture.
TEST(ShutterSound, SilentAndQuickWithoutASoundServer)
{
    qputenv("PULSE_SERVER", QByteArray("unix:/nonexistent"));
    QElapsedTimer timer;
    timer.start();
    kivano::ShutterSound::play();
    kivano::ShutterSound::play(); // a second capture right after restarts the sound
    EXPECT_LT(timer.elapsed(), 1000);
}
