#include "platform/files/FileFaults.h"
#include "platform/media/FragmentedMovie.h"
#include "platform/media/MovieReader.h"
#include "platform/media/ScreenRecorder.h"
#include "platform/screens/Screens.h"
#include "support/Pointer.h"
#include "support/PulseServer.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace kivano;

namespace {

// A recorder over the left monitor's region (100, 100, 320 × 240 points from the top-left).
class RecorderOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::startXApplication({.monitors = 2});
        home = std::make_unique<test::TempHome>();
        ASSERT_TRUE(test::setRootPicture(test::xSession().display(), test::twoMonitorPicture()));
        screen = Screens::withNumber(Screens::list().at(0).displayNumber).value();
    }

    // The region in the screen's own lower-left-origin points.
    QRectF region() const { return QRectF(100, screen.size().height() - 100 - 240, 320, 240); }
    QString movie() const { return home->path() + "/movie.mp4"; }

    std::unique_ptr<ScreenRecorder> make(ScreenRecorder::Options options = {}, ScreenRecorder::Seams seams = {})
    {
        auto made = ScreenRecorder::make(screen, region(), options, movie(), seams);
        EXPECT_TRUE(made);
        return made ? std::move(*made) : nullptr;
    }

    static bool start(ScreenRecorder& recorder)
    {
        bool started = false;
        std::optional<ScreenRecorder::RecorderError> error;
        recorder.start([&](std::optional<ScreenRecorder::RecorderError> e) {
            error = e;
            started = true;
        });
        return test::waitUntil([&] { return started; }) && !error;
    }

    static std::optional<ScreenRecorder::Result> stop(ScreenRecorder& recorder)
    {
        bool done = false;
        std::optional<ScreenRecorder::Result> result;
        recorder.stop([&](std::optional<ScreenRecorder::Result> r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done; }, 30000));
        return result;
    }

    std::unique_ptr<test::TempHome> home;
    Screen screen;
};

// A borderless window over the recorded region that turns from red to blue.
struct Flasher {
    QWidget window{nullptr, Qt::Window | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint};
    Flasher()
    {
        window.setGeometry(150, 150, 100, 100);
        window.setAutoFillBackground(true);
        paint(Qt::red);
        window.show();
    }
    void paint(QColor colour)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        window.setPalette(palette);
        window.repaint();
    }
};

// Pixels of `frame` in the square below and right of `tip` (where an arrow pointer lies) that
// are far from green.
int notGreenNear(const QImage& frame, QPoint tip)
{
    int count = 0;
    for (int y = tip.y(); y < tip.y() + 12; ++y)
        for (int x = tip.x(); x < tip.x() + 12; ++x) {
            const QRgb c = frame.pixel(x, y);
            count += std::abs(qRed(c)) + std::abs(qGreen(c) - 255) + std::abs(qBlue(c)) > 150;
        }
    return count;
}

} // namespace

TEST_F(RecorderOnX, RecordsTheRegionWithWhatChangesInIt)
{
    Flasher flasher;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&flasher.window));
    std::unique_ptr<ScreenRecorder> recorder = make({.fps = 30, .showsCursor = false});
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->pixelSize(), QSize(320, 240));
    ASSERT_TRUE(start(*recorder));
    QTest::qWait(600);
    flasher.paint(Qt::blue);
    QTest::qWait(600);
    const std::optional<ScreenRecorder::Result> result = stop(*recorder);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->url, movie());
    EXPECT_EQ(result->pixelSize, QSize(320, 240));
    EXPECT_GE(result->frameCount, 2);
    EXPECT_EQ(result->audioTrackCount, 0);
    EXPECT_NEAR(result->duration, 1.2, 0.4);

    const auto info = MovieReader::probe(movie());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->count(MovieReader::Track::Kind::video), 1);
    EXPECT_EQ(info->tracks[0].profile, "High");
    EXPECT_FALSE(info->tracks[0].hasBFrames);
    EXPECT_TRUE(info->tracks[0].bt709);
    QList<QRgb> inside;
    ASSERT_TRUE(MovieReader::readFrames(movie(), [&](const QImage& frame, double) {
        inside.append(frame.pixel(100, 100)); // the flasher's middle: (200, 200) on screen
        return true;
    }));
    ASSERT_GE(inside.size(), 2);
    EXPECT_GT(qRed(inside.first()), 200);
    EXPECT_GT(qBlue(inside.last()), 200);
}

TEST_F(RecorderOnX, AStillScreenGetsAFreshFrameAfterAResume)
{
    std::unique_ptr<ScreenRecorder> recorder = make({.fps = 30, .showsCursor = false});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(start(*recorder));
    const qint64 started = clock.elapsed();
    QTest::qWait(300);
    const qint64 paused = clock.elapsed();
    recorder->pause();
    QTest::qWait(300);
    const qint64 resumed = clock.elapsed();
    recorder->resume();
    QTest::qWait(300);
    const qint64 stopped = clock.elapsed();
    const std::optional<ScreenRecorder::Result> result = stop(*recorder);
    ASSERT_TRUE(result);
    // What was recorded around the pause, as this test saw it pass; the pause itself is as long
    // again as the tolerance allows.
    const double recorded = double(paused - started + stopped - resumed) / 1000;
    EXPECT_NEAR(result->duration, recorded, 0.1)
        << "the pause of " << resumed - paused << " ms is not in the movie";
    // Nothing changes on screen, yet the resume brings a frame of its own.
    double last = -1;
    ASSERT_TRUE(MovieReader::readFrames(movie(), [&](const QImage&, double t) {
        last = t;
        return true;
    }));
    EXPECT_GE(last, 0.25);
}

// Nothing moves in the region, yet the movie on the disk keeps up with the recording, its sound
// too: a process killed now would lose under two seconds. Few frames are grabbed meanwhile.
TEST_F(RecorderOnX, AStillScreensMovieReachesTheDiskAsItIsRecorded)
{
    for (const bool sound : {false, true}) {
        std::optional<test::PulseServer> pulse;
        std::optional<test::NoPulseServer> silence;
        if (sound) {
            pulse.emplace(home->runtimeDir());
            ASSERT_TRUE(pulse->isRunning());
        } else {
            silence.emplace();
        }
        std::unique_ptr<ScreenRecorder> recorder =
            make({.fps = 30, .showsCursor = false, .systemAudio = sound, .microphone = sound});
        ASSERT_TRUE(start(*recorder));
        // Started before it answered: recording at least this long.
        QElapsedTimer recorded;
        recorded.start();
        ASSERT_TRUE(test::waitUntil([&] { return recorded.elapsed() >= 4500; }, 10000));
        const QString copy = home->path() + "/as-killed.mp4";
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(movie(), copy));
        const qint64 bytes = QFileInfo(copy).size();
        const qint64 grabbed = recorder->drops().frames;
        const std::optional<ScreenRecorder::Result> result = stop(*recorder);
        ASSERT_TRUE(result);
        QFile::remove(movie());

        const std::optional<double> kept = FragmentedMovie::keepWholeFragments(copy);
        ASSERT_TRUE(kept) << "sound " << sound << ": not one whole fragment in " << bytes << " bytes";
        EXPECT_GT(*kept, 2.5) << "sound " << sound << ": under two seconds lost";
        EXPECT_LE(grabbed, 14) << "sound " << sound << ": a still screen is grabbed about twice a second";
        if (!sound)
            continue;
        const auto info = MovieReader::probe(copy);
        ASSERT_TRUE(info);
        ASSERT_EQ(info->count(MovieReader::Track::Kind::audio), 2);
        for (int track = 0; track < 2; ++track) {
            const std::optional<MovieReader::Sound> heard = MovieReader::readSound(copy, track);
            ASSERT_TRUE(heard) << track;
            EXPECT_GE(double(heard->samples.size()) / heard->sampleRate, 2.0) << "track " << track;
        }
    }
}

TEST_F(RecorderOnX, DrawsThePointerWhereItIsInTheShapeItHasNow)
{
    Flasher flasher;
    flasher.window.setGeometry(150, 150, 200, 150);
    flasher.paint(Qt::green);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&flasher.window));
    test::movePointer({250, 220});
    std::unique_ptr<ScreenRecorder> recorder = make({.fps = 30, .showsCursor = true});
    ASSERT_TRUE(start(*recorder));
    QTest::qWait(500);
    // Over a window that hides it, the pointer leaves the frames without moving.
    flasher.window.setCursor(Qt::BlankCursor);
    QTest::qWait(500);
    ASSERT_TRUE(stop(*recorder));
    QList<QImage> frames;
    ASSERT_TRUE(MovieReader::readFrames(movie(), [&](const QImage& frame, double) {
        frames.append(frame);
        return true;
    }));
    ASSERT_GE(frames.size(), 2);
    const QPoint tip(150, 120); // (250, 220) on screen
    EXPECT_GE(notGreenNear(frames.first(), tip), 10) << "the pointer is drawn at its place";
    EXPECT_EQ(notGreenNear(frames.first(), tip + QPoint(40, 0)), 0) << "and nowhere else";
    EXPECT_EQ(notGreenNear(frames.last(), tip), 0) << "its new, empty shape replaces the old one";
}

// What a painter adds to the frames (the click ripples) comes out in the movie as it was painted
// onto an opaque picture, though the server leaves 0 in the fourth byte of the screen's words.
TEST_F(RecorderOnX, PaintedFramesComeOutAsPaintedOnAnOpaquePicture)
{
    const QRgb background = 0x336699;
    QImage root(3840, 1080, QImage::Format_RGB32);
    root.fill(background);
    for (int y = 0; y < root.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(root.scanLine(y));
        for (int x = 0; x < root.width(); ++x)
            row[x] &= 0x00ffffffu;
    }
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), root));
    const auto ripple = [](QImage& frame) {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 40, 40, 200), 16));
        painter.setBrush(QColor(255, 255, 255, 96));
        painter.drawEllipse(QPointF(160, 120), 60, 60);
    };
    QImage expected(320, 240, QImage::Format_RGB32);
    expected.fill(background);
    ripple(expected);

    std::unique_ptr<ScreenRecorder> recorder = make({.fps = 30, .showsCursor = false});
    recorder->paint = [&](QImage& frame, QPoint, qint64) {
        ripple(frame);
        return false;
    };
    ASSERT_TRUE(start(*recorder));
    QTest::qWait(400);
    ASSERT_TRUE(stop(*recorder));
    const QPoint probes[] = {{20, 20}, {160, 120}, {130, 120}, {160, 60}, {220, 120}, {300, 220}};
    int frames = 0;
    ASSERT_TRUE(MovieReader::readFrames(movie(), [&](const QImage& frame, double) {
        ++frames;
        for (const QPoint p : probes) {
            const QRgb got = frame.pixel(p);
            const QRgb want = expected.pixel(p);
            EXPECT_NEAR(qRed(got), qRed(want), 8) << p.x() << "," << p.y();
            EXPECT_NEAR(qGreen(got), qGreen(want), 8) << p.x() << "," << p.y();
            EXPECT_NEAR(qBlue(got), qBlue(want), 8) << p.x() << "," << p.y();
        }
        return true;
    }));
    EXPECT_GT(frames, 0);
}

// A write that fails stops the recording as a stream the system stopped does; the movie keeps what
// its whole fragments hold, and is removed only when it has none. The result tells a full disk
// from another failed write.
TEST_F(RecorderOnX, WritingThatFailsStopsAndKeepsTheWholeFragments)
{
    const struct {
        qint64 byteLimit;
        int error; // ENOSPC through the recorder's own limit, else from the file layer
        bool kept;
    } cases[] = {{3000, ENOSPC, false}, {200000, ENOSPC, true}, {200000, EIO, true}};
    for (const auto& c : cases) {
        Flasher flasher;
        ScreenRecorder::Seams seams;
        std::unique_ptr<FileFaults::Injected> fault;
        if (c.error == ENOSPC)
            seams.byteLimit = c.byteLimit;
        else
            fault = std::make_unique<FileFaults::Injected>(FileFaults::Fault{FileFaults::Step::write, c.byteLimit, c.error});
        std::unique_ptr<ScreenRecorder> recorder = make({.fps = 30, .showsCursor = false}, seams);
        QString reason;
        recorder->onUnexpectedStop = [&](const QString& why) { reason = why; };
        ASSERT_TRUE(start(*recorder));
        for (int i = 0; i < 300 && reason.isEmpty(); ++i) {
            flasher.paint(QColor::fromHsv(i * 47 % 360, 255, 255));
            QTest::qWait(50);
        }
        ASSERT_FALSE(reason.isEmpty()) << c.byteLimit << ": the failed write stops the recording";
        const std::optional<ScreenRecorder::Result> result = stop(*recorder);
        EXPECT_EQ(bool(result), c.kept) << c.byteLimit;
        EXPECT_EQ(QFile::exists(movie()), c.kept) << c.byteLimit;
        if (!result)
            continue;
        EXPECT_EQ(result->diskFull, c.error == ENOSPC) << c.error;
        EXPECT_GT(result->duration, 0.5);
        EXPECT_LE(QFileInfo(movie()).size(), c.byteLimit);
        int frames = 0;
        EXPECT_TRUE(MovieReader::readFrames(movie(), [&](const QImage&, double) { return ++frames > 0; }));
        EXPECT_GT(frames, 0);
        QFile::remove(movie());
    }
}

// A grabbed frame of which no picture can be made (memory ran out) is counted, not lost unseen.
TEST_F(RecorderOnX, FramesWithoutAPictureAreCountedAsDrops)
{
    Flasher flasher;
    std::unique_ptr<ScreenRecorder> recorder = make({.fps = 30, .showsCursor = false}, {.pictureLimit = 3});
    ASSERT_TRUE(start(*recorder));
    for (int i = 0; i < 12; ++i) {
        flasher.paint(QColor::fromHsv(i * 47 % 360, 255, 255));
        QTest::qWait(50);
    }
    const std::optional<ScreenRecorder::Result> result = stop(*recorder);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->frameCount, 3);
    const ScreenRecorder::Drops drops = recorder->drops();
    EXPECT_GT(drops.failedPictures, 0);
    EXPECT_EQ(drops.frames, result->frameCount + drops.failedPictures) << "every grabbed frame is written or counted";
}

// On a busy machine the encoder's first frames are slow while its threads and buffers start; a
// quarter of a second of that at 60 fps must not cost a frame of a scene that changes all along.
TEST_F(RecorderOnX, AnEncoderSlowToStartLosesNoFrame)
{
    Flasher flasher;
    std::atomic<bool> stalled = false;
    ScreenRecorder::Seams seams;
    seams.beforeEncoding = [&] {
        if (!stalled.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    };
    std::unique_ptr<ScreenRecorder> recorder = make({.fps = 60, .showsCursor = false}, seams);
    ASSERT_TRUE(start(*recorder));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; clock.elapsed() < 800; ++i) {
        flasher.paint(QColor::fromHsv(i * 47 % 360, 255, 255));
        QTest::qWait(8);
    }
    const std::optional<ScreenRecorder::Result> result = stop(*recorder);
    ASSERT_TRUE(result);
    const ScreenRecorder::Drops drops = recorder->drops();
    EXPECT_TRUE(stalled);
    EXPECT_GT(drops.frames, 20) << "the scene changed through the stall";
    EXPECT_EQ(drops.encoderBusy, 0);
    EXPECT_EQ(result->frameCount, drops.frames);
}

TEST_F(RecorderOnX, CancelRemovesTheFile)
{
    std::unique_ptr<ScreenRecorder> recorder = make();
    ASSERT_TRUE(start(*recorder));
    QTest::qWait(200);
    bool done = false;
    recorder->cancel([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(QFile::exists(movie()));
}

TEST_F(RecorderOnX, AMonitorThatGoesAwayStopsTheStream)
{
    std::unique_ptr<ScreenRecorder> recorder = make();
    QString reason;
    recorder->onUnexpectedStop = [&](const QString& why) { reason = why; };
    ASSERT_TRUE(start(*recorder));
    ASSERT_EQ(test::runTool({"xrandr", "--display", test::xSession().display(), "--delmonitor", screen.name}).exitCode, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !reason.isEmpty(); }));
    const std::optional<ScreenRecorder::Result> result = stop(*recorder);
    ASSERT_TRUE(result) << "what was recorded is kept";
    EXPECT_TRUE(QFile::exists(movie()));
}

TEST_F(RecorderOnX, AScreenWithoutADisplayNumberIsNotFound)
{
    Screen nowhere = screen;
    nowhere.displayNumber = 0;
    auto made = ScreenRecorder::make(nowhere, region(), {}, movie());
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, ScreenRecorder::RecorderError::Kind::displayNotFound);
}
