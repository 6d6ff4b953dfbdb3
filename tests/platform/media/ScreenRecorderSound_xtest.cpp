#include "platform/media/AudioMixdown.h"
#include "platform/media/MovieReader.h"
#include "platform/media/ScreenRecorder.h"
#include "platform/media/SoundCapture.h"
#include "platform/screens/Screens.h"
#include "support/MonitorListener.h"
#include "support/PulseServer.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

double goertzel(const float* samples, size_t count, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / 48000);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(count);
}

// One second of 440 Hz, 16-bit stereo at 48 kHz.
QByteArray tone()
{
    QByteArray bytes;
    for (int i = 0; i < 48000; ++i) {
        const qint16 v = qint16(12000 * std::sin(2 * M_PI * 440 * i / 48000.0));
        for (int c = 0; c < 2; ++c)
            bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    return bytes;
}

std::unique_ptr<ScreenRecorder> recorder(const Screen& screen, const QString& movie, bool systemAudio, bool microphone)
{
    ScreenRecorder::Options options{.fps = 30, .showsCursor = false, .systemAudio = systemAudio, .microphone = microphone};
    auto made = ScreenRecorder::make(screen, QRectF(100, screen.size().height() - 340, 320, 240), options, movie);
    return made ? std::move(*made) : nullptr;
}

bool start(ScreenRecorder& r)
{
    bool done = false;
    bool ok = false;
    r.start([&](std::optional<ScreenRecorder::RecorderError> e) {
        ok = !e;
        done = true;
    });
    return test::waitUntil([&] { return done; }) && ok;
}

std::optional<ScreenRecorder::Result> stop(ScreenRecorder& r)
{
    bool done = false;
    std::optional<ScreenRecorder::Result> result;
    r.stop([&](std::optional<ScreenRecorder::Result> got) {
        result = got;
        done = true;
    });
    test::waitUntil([&] { return done; }, 30000);
    return result;
}

// Where a 440 Hz tone starts in a sound track, in seconds of the movie: the first 10 ms window
// holding half the tone's amplitude (a quarter of its power) is half filled with it. Another
// sine may play along (the test microphone's 880 Hz).
double toneOnset(const MovieReader::Sound& sound)
{
    const size_t window = 480;
    const size_t step = 24;
    double peak = 0;
    for (size_t at = 0; at + window <= sound.samples.size(); at += step)
        peak = std::max(peak, goertzel(sound.samples.data() + at, window, 440));
    for (size_t at = 0; at + window <= sound.samples.size(); at += step)
        if (goertzel(sound.samples.data() + at, window, 440) > peak / 4)
            return sound.start + double(at + window / 2) / 48000;
    return -1;
}

struct SoundSources {
    const char* name;
    bool microphone;
};

void PrintTo(const SoundSources& sources, std::ostream* out)
{
    *out << sources.name;
}

class RecorderSoundSync : public ::testing::TestWithParam<SoundSources> {};

} // namespace

// The picture turns white the moment the tone leaves the system sink, as heard by a listener on
// its monitor; in the movie the tone starts within the frame the flash falls into, and the
// listener's fragment.
TEST_P(RecorderSoundSync, TheToneStartsWithTheFlashItWasHeardWith)
{
    test::startXApplication({.monitors = 1});
    test::TempHome home;
    test::PulseServer pulse(home.runtimeDir());
    ASSERT_TRUE(pulse.isRunning());
    EXPECT_TRUE(SoundCapture::microphoneAvailable());
    const Screen screen = Screens::list().first();
    QWidget flash(nullptr, Qt::Window | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    flash.setGeometry(150, 150, 100, 100);
    flash.setAutoFillBackground(true);
    flash.setPalette(QPalette(Qt::black));
    flash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&flash));
    test::MonitorListener listener;
    ASSERT_TRUE(listener.start("sys.monitor"));

    const QString movie = home.path() + "/movie.mp4";
    auto r = recorder(screen, movie, true, GetParam().microphone);
    ASSERT_TRUE(r);
    ASSERT_TRUE(start(*r));
    QElapsedTimer wall;
    wall.start();
    QProcess player;
    player.start("pacat", {"--device=sys", "--format=s16le", "--rate=48000", "--channels=2", "--latency-msec=10"});
    ASSERT_TRUE(player.waitForStarted());
    QTest::qWait(1000);
    QEventLoop heard;
    listener.arm([&] {
        QMetaObject::invokeMethod(&flash, [&] {
            flash.setPalette(QPalette(Qt::white));
            flash.repaint();
            heard.quit();
        }, Qt::QueuedConnection);
    });
    player.write(tone());
    QTimer::singleShot(5000, &heard, &QEventLoop::quit);
    heard.exec();
    listener.arm({});
    ASSERT_EQ(flash.palette().color(QPalette::Window), QColor(Qt::white)) << "the tone was never heard";
    QTest::qWait(1000);
    r->pause();
    QTest::qWait(2000);
    r->resume();
    QTest::qWait(1000);
    const qint64 wallMs = wall.elapsed();
    const std::optional<ScreenRecorder::Result> result = stop(*r);
    ASSERT_TRUE(result);
    const int tracks = GetParam().microphone ? 2 : 1;
    EXPECT_EQ(result->audioTrackCount, tracks);
    EXPECT_NEAR(result->duration, (wallMs - 2000) / 1000.0, 0.25);
    const auto info = MovieReader::probe(movie);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->count(MovieReader::Track::Kind::audio), tracks);
    EXPECT_EQ(info->tracks[1].channels, 2);
    if (GetParam().microphone)
        EXPECT_EQ(info->tracks[2].channels, 1) << "the sine source is mono";

    double flashAt = -1;
    MovieReader::readFrames(movie, [&](const QImage& frame, double t) {
        if (qRed(frame.pixel(100, 100)) > 200) {
            flashAt = t;
            return false;
        }
        return true;
    });
    ASSERT_GE(flashAt, 0);
    EXPECT_EQ(AudioMixdown::mixIfNeeded(movie), std::nullopt);
    const auto mixed = MovieReader::readSound(movie, 0);
    ASSERT_TRUE(mixed);
    ASSERT_EQ(MovieReader::probe(movie)->count(MovieReader::Track::Kind::audio), 1);
    const double onset = toneOnset(*mixed);
    ASSERT_GE(onset, 0);
    std::cout << "tone onset - flash = " << (onset - flashAt) * 1000 << " ms" << std::endl;
    EXPECT_LE(std::abs(onset - flashAt), 1.0 / 30 + test::MonitorListener::kFragmentMs / 1000.0);

    if (GetParam().microphone) {
        const double quiet = goertzel(mixed->samples.data(), mixed->samples.size(), 1320);
        EXPECT_GT(goertzel(mixed->samples.data(), mixed->samples.size(), 440), 20 * quiet);
        EXPECT_GT(goertzel(mixed->samples.data(), mixed->samples.size(), 880), 20 * quiet);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, RecorderSoundSync,
                         ::testing::Values(SoundSources{"systemAudio", false}, SoundSources{"bothMixed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderSoundX, WithoutASoundServerTheRecordingHasNoSoundTracks)
{
    test::startXApplication({.monitors = 1});
    test::TempHome home;
    test::NoPulseServer none;
    EXPECT_FALSE(SoundCapture::microphoneAvailable());
    const QString movie = home.path() + "/movie.mp4";
    auto r = recorder(Screens::list().first(), movie, true, true);
    ASSERT_TRUE(start(*r));
    QTest::qWait(500);
    const std::optional<ScreenRecorder::Result> result = stop(*r);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->audioTrackCount, 0);
    EXPECT_EQ(MovieReader::probe(movie)->count(MovieReader::Track::Kind::audio), 0);
}
