#include "app/recording/RecordingDelivery.h"
#include "app/store/CaptureStore.h"
#include "platform/media/AudioMixdown.h"
#include "platform/media/FragmentedMovie.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/media/MovieReader.h"
#include "platform/media/ScreenRecorder.h"
#include "platform/media/SoundCapture.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Screens.h"
#include "support/CapturedOutput.h"
#include "support/MonitorListener.h"
#include "support/PulseServer.h"
#include "support/SolidWindow.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

constexpr int kRate = 48000;
constexpr double kFrame = 1.0 / 30;

double goertzel(const float* samples, size_t count, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / kRate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(count);
}

// `seconds` of 440 Hz, 16-bit stereo at 48 kHz.
QByteArray tone(double seconds)
{
    QByteArray bytes;
    for (int i = 0; i < int(seconds * kRate); ++i) {
        const qint16 v = qint16(12000 * std::sin(2 * M_PI * 440 * i / double(kRate)));
        for (int c = 0; c < 2; ++c)
            bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    return bytes;
}

// Where a 440 Hz tone is heard in mono samples, in seconds from the first: runs of 10 ms windows,
// 2.5 ms apart, holding half the tone's amplitude (a quarter of its power), each window counted
// at its middle. Another sine may play along (the test microphone's 880 Hz).
struct Span {
    double from = 0;
    double to = 0;
};
std::ostream& operator<<(std::ostream& out, const std::vector<Span>& spans)
{
    for (const Span& span : spans)
        out << " " << span.from << "-" << span.to << " s";
    return out;
}
std::vector<Span> toneSpans(const std::vector<float>& samples)
{
    const size_t window = 480;
    const size_t step = 120;
    std::vector<double> power;
    for (size_t at = 0; at + window <= samples.size(); at += step)
        power.push_back(goertzel(samples.data() + at, window, 440));
    const double peak = power.empty() ? 0 : *std::max_element(power.begin(), power.end());
    std::vector<Span> spans;
    bool inTone = false;
    for (size_t i = 0; i < power.size(); ++i) {
        const double middle = double(i * step + window / 2) / kRate;
        const bool loud = power[i] > peak / 4;
        if (loud && !inTone)
            spans.push_back({middle, middle});
        if (loud)
            spans.back().to = middle;
        inTone = loud;
    }
    return spans;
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

// The moment of a call on the recorder lies between these two readings of the wall clock.
struct Moment {
    double before = 0;
    double after = 0;
};

template <typename F>
Moment measured(const QElapsedTimer& wall, F call)
{
    Moment moment;
    moment.before = double(wall.nsecsElapsed()) / 1e9;
    call();
    moment.after = double(wall.nsecsElapsed()) / 1e9;
    return moment;
}

std::optional<ScreenRecorder::Result> stop(ScreenRecorder& r, const QElapsedTimer& wall, Moment* stopped)
{
    bool done = false;
    std::optional<ScreenRecorder::Result> result;
    *stopped = measured(wall, [&] {
        r.stop([&](std::optional<ScreenRecorder::Result> got) {
            result = got;
            done = true;
        });
    });
    test::waitUntil([&] { return done; }, 30000);
    return result;
}

// Stops where the moment of the stop does not matter.
std::optional<ScreenRecorder::Result> stop(ScreenRecorder& r)
{
    QElapsedTimer wall;
    wall.start();
    Moment stopped;
    return stop(r, wall, &stopped);
}

// A tone as a WAV file: 16-bit stereo at 48 kHz.
QByteArray wav(const QByteArray& samples)
{
    QByteArray header;
    const auto put = [&header](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.append(char((value >> (8 * i)) & 0xff));
    };
    header.append("RIFF");
    put(quint32(36 + samples.size()), 4);
    header.append("WAVEfmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(2, 2);
    put(kRate, 4);
    put(kRate * 4, 4);
    put(4, 2);
    put(16, 2);
    header.append("data");
    put(quint32(samples.size()), 4);
    return header + samples;
}

// Plays tones on the system sink from the sound server's own sample cache: the server renders a
// tone whole however busy the machine is, where a client feeding it could fall behind. Until the
// first tone nothing plays to the sink.
class Player {
public:
    explicit Player(QString folder)
        : folder_(std::move(folder))
    {
    }
    ~Player() { process_.waitForFinished(); }
    // Uploads `seconds` of the tone as `name`.
    bool load(const QString& name, double seconds)
    {
        QFile file(folder_ + "/" + name + ".wav");
        if (!file.open(QIODevice::WriteOnly) || file.write(wav(tone(seconds))) < 0)
            return false;
        file.close();
        return test::runTool({"pactl", "upload-sample", file.fileName(), name}).exitCode == 0;
    }
    // Starts playing the tone without waiting for it.
    void play(const QString& name)
    {
        process_.waitForFinished();
        process_.start("pactl", {"play-sample", name, "sys"});
    }

private:
    QString folder_;
    QProcess process_;
};

// The times in the movie at which the square turns white, each after it was black.
std::vector<double> flashesIn(const QString& movie)
{
    std::vector<double> flashes;
    bool white = false;
    MovieReader::readFrames(movie, [&](const QImage& frame, double t) {
        const bool now = qRed(frame.pixel(100, 100)) > 200;
        if (now && !white)
            flashes.push_back(t);
        white = now;
        return true;
    });
    return flashes;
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

// The recorder starts on an idle sound server: nothing plays to the sink or listens to it before.
// Within the first second, and again at 3 s, a tone is played and the picture turns white the
// moment it leaves the system sink, as heard by a listener on its monitor. In the movie each tone
// starts within the frame its flash falls into, and the listener's fragment. A pause is not in the
// movie: its length is the time recorded between the calls on the recorder.
TEST_P(RecorderSoundSync, EachToneStartsWithTheFlashItWasHeardWith)
{
    test::startXApplication({.monitors = 1});
    test::TempHome home;
    test::PulseServer pulse(home.runtimeDir());
    ASSERT_TRUE(pulse.isRunning());
    EXPECT_TRUE(SoundCapture::microphoneAvailable());
    Player player(home.path());
    ASSERT_TRUE(player.load("tone", 0.3));
    const Screen screen = Screens::list().first();
    test::SolidWindow flash(QRect(150, 150, 100, 100), Qt::black);
    ASSERT_TRUE(flash.showExposed());

    const QString movie = home.path() + "/movie.mp4";
    auto r = recorder(screen, movie, true, GetParam().microphone);
    ASSERT_TRUE(r);
    QElapsedTimer wall;
    wall.start();
    bool started = false;
    const Moment start = measured(wall, [&] { started = ::start(*r); });
    ASSERT_TRUE(started);
    test::MonitorListener listener;
    ASSERT_TRUE(listener.start("sys.monitor"));

    // When each tone was heard, and how long the flash took to be painted after that: a busy
    // machine can keep the window waiting, and the flash then reaches a later frame.
    std::vector<double> heardAt;
    std::vector<double> paintedAfter;
    for (const double at : {0.7, 3.0}) {
        const double wait = std::max(at, heardAt.empty() ? 0.0 : heardAt.back() + 1.0) - wall.nsecsElapsed() / 1e9;
        QTest::qWait(std::max(0, int(wait * 1000)));
        QEventLoop heard;
        std::atomic<qint64> heardNs{0};
        qint64 paintedNs = 0;
        listener.arm([&] {
            heardNs = wall.nsecsElapsed();
            QMetaObject::invokeMethod(
                &flash,
                [&] {
                    flash.paint(Qt::white);
                    paintedNs = wall.nsecsElapsed();
                    heard.quit();
                },
                Qt::QueuedConnection);
        });
        player.play("tone");
        QTimer::singleShot(5000, &heard, &QEventLoop::quit);
        heard.exec();
        listener.arm({});
        ASSERT_EQ(flash.palette().color(QPalette::Window), QColor(Qt::white)) << "the tone at " << at << " s was never heard";
        heardAt.push_back(double(heardNs) / 1e9);
        paintedAfter.push_back(double(paintedNs - heardNs) / 1e9);
        QTest::qWait(500);
        flash.paint(Qt::black);
    }
    QTest::qWait(300);
    const Moment pause = measured(wall, [&] { r->pause(); });
    QTest::qWait(2000);
    const Moment resume = measured(wall, [&] { r->resume(); });
    QTest::qWait(1000);
    Moment stopped;
    const std::optional<ScreenRecorder::Result> result = stop(*r, wall, &stopped);
    ASSERT_TRUE(result);
    const int tracks = GetParam().microphone ? 2 : 1;
    EXPECT_EQ(result->audioTrackCount, tracks);
    const auto info = MovieReader::probe(movie);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->count(MovieReader::Track::Kind::audio), tracks);
    EXPECT_EQ(info->tracks[1].channels, 2);
    if (GetParam().microphone)
        EXPECT_EQ(info->tracks[2].channels, 1) << "the sine source is mono";

    // The movie runs from its first frame, taken once the recorder has started, to the stop, less
    // the pause; its last frame is shown for a frame's time at most past the stop.
    const double shortest = (pause.before - start.after - kFrame) + (stopped.before - resume.after);
    const double longest = (pause.after - start.before) + (stopped.after - resume.before) + kFrame;
    EXPECT_GE(result->duration, shortest);
    EXPECT_LE(result->duration, longest);
    // The movie holds the whole session; its sound may run on past it by the last buffer read and
    // the encoder's last frame.
    EXPECT_GE(info->duration, result->duration - 0.001);
    EXPECT_LE(info->duration, result->duration + 0.06);

    const std::vector<double> flashes = flashesIn(movie);
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_EQ(AudioMixdown::mixIfNeeded(movie), std::nullopt);
    const auto mixed = MovieReader::readSound(movie, 0);
    ASSERT_TRUE(mixed);
    ASSERT_EQ(MovieReader::probe(movie)->count(MovieReader::Track::Kind::audio), 1);
    const std::vector<Span> tones = toneSpans(mixed->samples);
    ASSERT_EQ(tones.size(), 2u) << "two tones, each in one piece:" << tones;
    for (size_t i = 0; i < 2; ++i) {
        const double onset = mixed->start + tones[i].from;
        const double flashHeard = flashes[i] - paintedAfter[i];
        std::cout << GetParam().name << " tone " << i + 1 << " at " << flashes[i] << " s: onset - flash = "
                  << (onset - flashes[i]) * 1000 << " ms, painted " << paintedAfter[i] * 1000 << " ms after it was heard"
                  << std::endl;
        EXPECT_LE(std::abs(onset - flashHeard), kFrame + test::MonitorListener::kFragmentMs / 1000.0) << "tone " << i + 1;
    }
    EXPECT_LT(flashes[0], 2.5) << "the first tone within the first second, heard once the sink woke";

    if (GetParam().microphone) {
        const double quiet = goertzel(mixed->samples.data(), mixed->samples.size(), 1320);
        EXPECT_GT(goertzel(mixed->samples.data(), mixed->samples.size(), 440), 20 * quiet);
        EXPECT_GT(goertzel(mixed->samples.data(), mixed->samples.size(), 880), 20 * quiet);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, RecorderSoundSync,
                         ::testing::Values(SoundSources{"systemAudio", false}, SoundSources{"bothMixed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 5 s tone played within the first second of a recording on an idle server comes out of the
// movie as it comes out of an independent recording of the sink's monitor: in one piece, as long.
TEST(RecorderSoundX, ALongToneComesOutInOnePiece)
{
    test::startXApplication({.monitors = 1});
    test::TempHome home;
    test::PulseServer pulse(home.runtimeDir());
    ASSERT_TRUE(pulse.isRunning());
    Player player(home.path());
    ASSERT_TRUE(player.load("long", 5));
    const QString movie = home.path() + "/movie.mp4";
    auto r = recorder(Screens::list().first(), movie, true, false);
    ASSERT_TRUE(r);
    QElapsedTimer wall;
    wall.start();
    ASSERT_TRUE(start(*r));
    QProcess monitor;
    monitor.setStandardOutputFile(home.path() + "/monitor.raw");
    monitor.start("parec", {"--device=sys.monitor", "--format=float32le", "--rate=48000", "--channels=1", "--latency-msec=20"});
    ASSERT_TRUE(monitor.waitForStarted());
    QTest::qWait(std::max(0, int(700 - wall.elapsed())));
    player.play("long");
    // The sink may sleep out the rest of a long idle period before it plays.
    QTest::qWait(8000);
    Moment stopped;
    const std::optional<ScreenRecorder::Result> result = stop(*r, wall, &stopped);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->soundLost) << "our own disconnect at the stop is no loss";
    monitor.terminate();
    ASSERT_TRUE(monitor.waitForFinished());

    const auto sound = MovieReader::readSound(movie, 0);
    ASSERT_TRUE(sound);
    QFile raw(home.path() + "/monitor.raw");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    std::vector<float> heard(size_t(bytes.size()) / sizeof(float));
    std::memcpy(heard.data(), bytes.constData(), heard.size() * sizeof(float));

    const std::vector<Span> inMonitor = toneSpans(heard);
    const std::vector<Span> inMovie = toneSpans(sound->samples);
    ASSERT_EQ(inMonitor.size(), 1u) << "the monitor heard the tone whole:" << inMonitor;
    ASSERT_FALSE(inMovie.empty());
    std::cout << "tone in the monitor: " << (inMonitor[0].to - inMonitor[0].from) * 1000 << " ms; in the movie: "
              << inMovie.size() << " piece(s) over " << (inMovie.back().to - inMovie.front().from) * 1000 << " ms"
              << std::endl;
    EXPECT_EQ(inMovie.size(), 1u) << "gaps the monitor did not hear:" << inMovie;
    EXPECT_NEAR(inMovie.back().to - inMovie.front().from, inMonitor[0].to - inMonitor[0].from, 0.020);
}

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

// The sound server goes away mid-recording: both sound tracks end there and the movie goes on
// without them. Each source's loss is logged when it happens, and the stop's message says it once.
// Seconds of a movie being recorded that are already on the disk in whole fragments.
double secondsOnDisk(const QString& movie, const QString& copy)
{
    QFile::remove(copy);
    if (!QFile::copy(movie, copy))
        return 0;
    return FragmentedMovie::keepWholeFragments(copy).value_or(0);
}

TEST(RecorderSoundX, ASoundServerThatGoesAwayIsLoggedAndToldAtTheStop)
{
    test::startXApplication({.monitors = 1});
    test::TempHome home;
    NotificationCenter center;
    CaptureStore::Environment environment;
    environment.notifications = &center;
    CaptureStore store(home.dataHome() + "/Kivano", environment);
    const std::optional<RecordingFiles::Reservation> files =
        RecordingFiles::reserve(store, QDateTime::currentDateTime(), 320, std::nullopt, RecordingFormat::mp4);
    ASSERT_TRUE(files);
    test::PulseServer pulse(home.runtimeDir());
    ASSERT_TRUE(pulse.isRunning());
    auto r = recorder(Screens::list().first(), files->movie(), true, true);
    ASSERT_TRUE(r);
    test::LoggedLines logged;
    const auto lost = [&] { return logged.lines().filter("recording lost its"); };
    ASSERT_TRUE(start(*r));
    const QString copy = home.path() + "/so-far.mp4";
    const auto onDisk = [&] { return secondsOnDisk(files->movie(), copy); };
    // Sound is in the movie before the server goes.
    ASSERT_TRUE(test::waitUntil([&] { return onDisk() > 0; }));
    EXPECT_TRUE(lost().isEmpty());
    pulse.kill();
    ASSERT_TRUE(test::waitUntil([&] { return lost().size() == 2; }, 10000)) << lost().join('\n').toStdString();
    const double atLoss = onDisk();
    ASSERT_TRUE(test::waitUntil([&] { return onDisk() > atLoss; })) << "the movie goes on";
    const std::optional<ScreenRecorder::Result> result = stop(*r);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->soundLost);
    EXPECT_EQ(result->audioTrackCount, 2) << "the tracks stay, ending where the server went";
    EXPECT_GT(result->duration, 2.0) << "the movie goes on after the sound";
    const QStringList lines = lost();
    EXPECT_EQ(lines.filter("system audio").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("microphone").size(), 1) << lines.join('\n').toStdString();

    InProcessMediaCalls media;
    QStringList toasts;
    const RecordingDelivery::Services services{
        store, media, [&](const QString& text, const QString&, double) { toasts.append(text); }, [] { return false; },
        [](const QUuid&) {}, std::nullopt};
    bool delivered = false;
    RecordingDelivery::deliver(services, result, *files, RecordingFormat::mp4, QSizeF(320, 240), std::nullopt,
                               [&] { delivered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return delivered; }, 30000));
    ASSERT_EQ(toasts.size(), 1) << toasts.join('\n').toStdString();
    EXPECT_TRUE(toasts[0].startsWith(QString::fromUtf8("녹화 완료 · 0:"))) << toasts[0].toStdString();
    EXPECT_TRUE(toasts[0].endsWith(QString::fromUtf8(" · 소리 서버와 연결이 끊겨 그 뒤로는 소리가 없습니다")))
        << toasts[0].toStdString();
    EXPECT_EQ(toasts[0].count(QString::fromUtf8("소리 서버")), 1) << "said once";
}
