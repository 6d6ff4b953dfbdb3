#include "platform/media/VideoExporter.h"

#include "platform/media/MovieReader.h"
#include "support/MovieFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;
using Kind = MovieReader::Track::Kind;

namespace {

// A small square moving over grey.
QImage movingFrame(QSize size, int i)
{
    QImage image = solidFrame(size, QColor(90, 90, 90));
    for (int y = 10; y < 18; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel((i + x) % size.width(), y, qRgb(250, 200, 40));
    return image;
}

// Six seconds at 60 fps whose 121st frame, a key frame, shows from `keyAt`.
MovieSpec keyFrameMovie(double keyAt, bool sound)
{
    MovieSpec spec;
    spec.fps = 60;
    for (int i = 0; i <= 120; ++i)
        spec.frames.append({keyAt * i / 120, movingFrame(spec.size, i), i == 120});
    for (int i = 1; keyAt + i / 60.0 < 6; ++i)
        spec.frames.append({keyAt + i / 60.0, movingFrame(spec.size, 120 + i)});
    spec.end = 6;
    if (sound)
        spec.tones = {{2, 440}};
    return spec;
}

int frameCount(const QString& path)
{
    int frames = 0;
    MovieReader::readFrames(path, [&](const QImage&, double) { return ++frames > 0; });
    return frames;
}

class VideoExporterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    Expected<VideoExporter::Output, VideoExporter::ExportError> cut(const QString& movie, double start, double end,
                                                                    ExportOptions options = {}, qint64 scale = 1)
    {
        return VideoExporter::exportMovie({path(movie), start, end, options, scale, path("out.mp4")});
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(VideoExporterTest, SamplesAreCopiedOnlyFromAKeyFrameWithinHalfAFrame)
{
    const struct {
        double keyAt;
        bool passes;
        double duration;
    } cases[] = {{1.990, false, 3.0}, {1.995, true, 3.005}, {2.0, true, 3.0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(writeMovie(path("k.mp4"), keyFrameMovie(c.keyAt, true)));
        EXPECT_EQ(VideoExporter::recordingFPS(path("k.mp4")), 60);
        const auto start = VideoExporter::frameAt(path("k.mp4"), 2.0);
        ASSERT_TRUE(start);
        EXPECT_NEAR(start->time, c.keyAt, 1e-4);
        EXPECT_TRUE(start->isKeyFrame);

        const auto made = cut("k.mp4", 2, 5);
        ASSERT_TRUE(made) << made.error().description().toStdString();
        EXPECT_EQ(made->usedPassthrough, c.passes) << c.keyAt;
        EXPECT_NEAR(made->duration, c.duration, 1e-4) << c.keyAt;
        EXPECT_EQ(made->pixelSize, QSizeF(64, 48));
        const auto info = MovieReader::probe(path("out.mp4"));
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->duration, c.duration, 0.03) << c.keyAt;
        EXPECT_EQ(info->count(Kind::audio), 1);
        QFile::remove(path("k.mp4"));
    }
}

TEST_F(VideoExporterTest, SizeAndSoundChoicesForceAReencode)
{
    ASSERT_TRUE(writeMovie(path("sound.mp4"), keyFrameMovie(2.0, true)));
    ASSERT_TRUE(writeMovie(path("silent.mp4"), keyFrameMovie(2.0, false)));
    ExportOptions oneX;
    oneX.videoSize = ExportOptions::VideoSize::oneX;
    const auto half = cut("sound.mp4", 2, 5, oneX, 2);
    ASSERT_TRUE(half);
    EXPECT_FALSE(half->usedPassthrough);
    EXPECT_EQ(half->pixelSize, QSizeF(32, 24));
    EXPECT_EQ(MovieReader::probe(path("out.mp4"))->tracks[0].width, 32);

    ExportOptions mute;
    mute.includesAudio = false;
    const auto muted = cut("sound.mp4", 2, 5, mute);
    ASSERT_TRUE(muted);
    EXPECT_FALSE(muted->usedPassthrough) << "a copy would carry the sound along";
    EXPECT_EQ(MovieReader::probe(path("out.mp4"))->count(Kind::audio), 0);
    const auto silent = cut("silent.mp4", 2, 5, mute);
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->usedPassthrough);
}

TEST_F(VideoExporterTest, ARangeInsideAStillIsOneFrameAndTwoTracksBecomeOne)
{
    MovieSpec still;
    still.frames = {{0, solidFrame(still.size, QColor(255, 107, 53))}, {8, solidFrame(still.size, Qt::black)}};
    still.end = 10;
    still.tones = {{2, 440}, {1, 880}};
    ASSERT_TRUE(writeMovie(path("still.mp4"), still));
    const auto made = cut("still.mp4", 2, 5);
    ASSERT_TRUE(made) << made.error().description().toStdString();
    EXPECT_FALSE(made->usedPassthrough);
    EXPECT_EQ(made->duration, 3.0);
    EXPECT_EQ(frameCount(path("out.mp4")), 1);
    QImage first;
    MovieReader::readFrames(path("out.mp4"), [&](const QImage& frame, double) {
        first = frame;
        return false;
    });
    EXPECT_LE(colourDistance(first.pixel(30, 20), qRgb(255, 107, 53)), 6);
    const auto info = MovieReader::probe(path("out.mp4"));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->count(Kind::audio), 1) << "both tracks mixed into one";
    EXPECT_EQ(info->tracks[1].channels, 2);
    const auto sound = MovieReader::readSound(path("out.mp4"), 0);
    ASSERT_TRUE(sound);
    EXPECT_NEAR(double(sound->samples.size()) / sound->sampleRate, 3.0, 0.05);
}

TEST_F(VideoExporterTest, FailuresLeaveNoFile)
{
    MovieSpec short3;
    short3.frames = colourRun(short3.size, 30, 0, 0.1);
    short3.end = 3;
    short3.tones = {{2, 440}};
    ASSERT_TRUE(writeMovie(path("m.mp4"), short3));
    QFile(path("junk.mp4")).open(QIODevice::WriteOnly);

    const auto outside = cut("m.mp4", 12, 15);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind, VideoExporter::ExportError::Kind::empty);
    const auto notMovie = cut("junk.mp4", 0, 1);
    ASSERT_FALSE(notMovie);
    EXPECT_EQ(notMovie.error().kind, VideoExporter::ExportError::Kind::noVideo);

    ExportOptions oneX;
    oneX.videoSize = ExportOptions::VideoSize::oneX;
    VideoExporter::Request full{path("m.mp4"), 0.5, 2.5, oneX, 2, path("out.mp4")};
    full.byteLimit = 3000;
    const auto failed = VideoExporter::exportMovie(full);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, VideoExporter::ExportError::Kind::failed);
    EXPECT_FALSE(QFile::exists(path("out.mp4")));

    std::atomic<bool> cancelled = false;
    VideoExporter::Request stopped{path("m.mp4"), 0.5, 2.5, oneX, 2, path("out.mp4")};
    stopped.cancelled = &cancelled;
    stopped.progress = [&](double fraction) {
        if (fraction > 0.3)
            cancelled = true;
    };
    const auto cancelledExport = VideoExporter::exportMovie(stopped);
    ASSERT_FALSE(cancelledExport);
    EXPECT_EQ(cancelledExport.error().kind, VideoExporter::ExportError::Kind::cancelled);
    EXPECT_FALSE(QFile::exists(path("out.mp4")));

    ExportOptions gif;
    gif.format = ExportOptions::Format::gif;
    stopped.options = gif;
    stopped.to = path("out.gif");
    cancelled = false;
    const auto cancelledGif = VideoExporter::exportMovie(stopped);
    ASSERT_FALSE(cancelledGif);
    EXPECT_EQ(cancelledGif.error().kind, VideoExporter::ExportError::Kind::cancelled);
    EXPECT_FALSE(QFile::exists(path("out.gif")));
}
