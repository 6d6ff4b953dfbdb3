#include "platform/sound/ShutterSound.h"
#include "support/CapturedOutput.h"

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>

// With no sound server at all (and on this machine no sound card) the shutter stays silent:
// no sound and no audio library chatter in the log. The ALSA backend is what libcanberra falls
// back to where its sound-server backend is not installed.
TEST(ShutterSound, SilentWithoutASoundServer)
{
    qputenv("PULSE_SERVER", QByteArray("unix:/nonexistent"));
    qputenv("CANBERRA_DRIVER", QByteArray("alsa"));
    const QByteArray written = kivano::test::stderrOf([] {
        kivano::ShutterSound::play();
        kivano::ShutterSound::play(); // a second capture right after restarts the sound
    });
    if (QFile::exists(QStringLiteral("/proc/asound/cards")))
        GTEST_SKIP() << "this machine has sound cards";
    EXPECT_EQ(written, QByteArray());
}
