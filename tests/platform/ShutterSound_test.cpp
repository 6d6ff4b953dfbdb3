#include "platform/sound/ShutterSound.h"
#include "support/CapturedOutput.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>


// With no sound server at all (and on this machine no sound card) the shutter stays silent:
// no sound, no audio library chatter in the log, and no hold-up of the capture. The ALSA
// backend is what libcanberra falls back to where its sound-server backend is not installed.
TEST(ShutterSound, SilentAndQuickWithoutASoundServer)
{
    qputenv("PULSE_SERVER", QByteArray("unix:/nonexistent"));
    qputenv("CANBERRA_DRIVER", QByteArray("alsa"));
    QElapsedTimer timer;
    timer.start();
    const QByteArray written = kivano::test::stderrOf([] {
        kivano::ShutterSound::play();
        kivano::ShutterSound::play(); // a second capture right after restarts the sound
    });
    EXPECT_LT(timer.elapsed(), 1000);
    if (QFile::exists(QStringLiteral("/proc/asound/cards")))
        GTEST_SKIP() << "this machine has sound cards";
    EXPECT_EQ(written, QByteArray());
}
