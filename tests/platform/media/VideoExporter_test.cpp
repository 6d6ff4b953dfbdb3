/*
 * Exports ranges of small generated movies and reads the results back, to check when samples are
 * copied or encoded again, what picture and sound come out, and that a failed or cancelled export
 * leaves no file. The frame and movie builders feed writeMovie, the fixture runs the export, and
 * MovieReader measures the output. Sound cuts are judged more finely than a sound buffer: packet
 * times place the cut inside a buffer, and the moment a tone first gets loud shows where it
 * landed. The fixture's cuts share one output path, so each result must be read before the next
 * cut.
 */
#include "platform/media/VideoExporter.h"

#include "platform/media/MovieReader.h"
#include "support/MovieFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace kivano;
using namespace kivano::test;
using Kind = MovieReader::Track::Kind;

namespace {

// A small square moving over grey.
QImage movingFrame(QSize size, int i)
{
    QImage image = solidFrame(size, QColor(90, 90, 90));
    // The square wraps at the right edge, so on a 64-pixel-wide frame picture 64 equals picture 0.
    // It does not wrap downwards: a frame needs at least 18 rows.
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
    // The first 120 gaps stretch or shrink to put the key frame exactly at `keyAt`: 1.990 gives
    // gaps of 16.58 ms, 2.0 gives 16.67 ms.
    for (int i = 0; i <= 120; ++i)
        spec.frames.append({keyAt * i / 120, movingFrame(spec.size, i), i == 120});
    // From the key frame on the gaps are exactly 1/60 s. With `keyAt` 2.0 this adds 239 pictures,
    // the last one at 5.983 s, for 360 in all.
    for (int i = 1; keyAt + i / 60.0 < 6; ++i)
        spec.frames.append({keyAt + i / 60.0, movingFrame(spec.size, 120 + i)});
    spec.end = 6;
    if (sound)
        spec.tones = {{2, 440}};
    return spec;
}

// The callback's answer is true for each picture, so reading runs to the end. A movie that cannot
// be read counts as 0, since the result of readFrames is not looked at.
int frameCount(const QString& path)
{
    int frames = 0;
    MovieReader::readFrames(path, [&](const QImage&, double) { return ++frames > 0; });
    return frames;
}

class VideoExporterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes over the out.mp4 of an earlier cut in the same test. Requests that need a byte limit,
    // progress or cancelling are built by hand instead.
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
    // Half a frame at 60 fps is 8.33 ms. A key frame at 1.990 lies 10 ms before the start at 2,
    // too far, so the range is encoded again and lasts exactly 3 s. At 1.995 it is 5 ms away: the
    // copy starts at the key frame and lasts 5 - 1.995 = 3.005 s.
    const struct {
        double keyAt;
        bool passes;
        double duration;
    } cases[] = {{1.990, false, 3.0}, {1.995, true, 3.005}, {2.0, true, 3.0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(writeMovie(path("k.mp4"), keyFrameMovie(c.keyAt, true)));
        EXPECT_EQ(VideoExporter::recordingFPS(path("k.mp4")), 60);
        // The key frame is still the one showing at 2.0 in each case: after 1.990 the next picture
        // comes only at 2.0067.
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
        // The tolerance is wider than one 1024-sample sound buffer, 21.3 ms at 48 kHz, because
        // copied or encoded sound comes in whole buffers.
        EXPECT_NEAR(info->duration, c.duration, 0.03) << c.keyAt;
        EXPECT_EQ(info->count(Kind::audio), 1);
        QFile::remove(path("k.mp4"));
    }
}

TEST_F(VideoExporterTest, SizeAndSoundChoicesForceAReencode)
{
    // Both movies have their key frame right at the start of the cut, so its position alone would
    // allow a copy and only the options can prevent it.
    ASSERT_TRUE(writeMovie(path("sound.mp4"), keyFrameMovie(2.0, true)));
    ASSERT_TRUE(writeMovie(path("silent.mp4"), keyFrameMovie(2.0, false)));
    ExportOptions oneX;
    oneX.videoSize = ExportOptions::VideoSize::oneX;
    // At a scale of 2 the 64 × 48 pixels are 32 × 24 points, and oneX writes one pixel for each
    // point.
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
    // Leaving out sound that is not there changes nothing, so the same option still allows a copy.
    const auto silent = cut("silent.mp4", 2, 5, mute);
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->usedPassthrough);
}

TEST_F(VideoExporterTest, ARangeInsideAStillIsOneFrameAndTwoTracksBecomeOne)
{
    MovieSpec still;
    // No picture starts between 2 and 5: the one from 0 shows until 8. The export has to take the
    // picture already showing at its start and hold it for the whole 3 s.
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
    // The temporary QFile creates an empty file and closes it as the statement ends.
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
    // Too small for the two seconds of video, so the export fails after writing has begun and has
    // a partial file to remove.
    full.byteLimit = 3000;
    const auto failed = VideoExporter::exportMovie(full);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, VideoExporter::ExportError::Kind::failed);
    EXPECT_FALSE(QFile::exists(path("out.mp4")));

    std::atomic<bool> cancelled = false;
    VideoExporter::Request stopped{path("m.mp4"), 0.5, 2.5, oneX, 2, path("out.mp4")};
    stopped.cancelled = &cancelled;
    // The flag is raised from within the export's own progress report, so the cancelling comes
    // partway through and not before the start.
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
    // The request is used again with its progress callback. Without this reset the GIF export
    // would start out cancelled, and stopping it midway would go untested.
    cancelled = false;
    const auto cancelledGif = VideoExporter::exportMovie(stopped);
    ASSERT_FALSE(cancelledGif);
    EXPECT_EQ(cancelledGif.error().kind, VideoExporter::ExportError::Kind::cancelled);
    EXPECT_FALSE(QFile::exists(path("out.gif")));
}

namespace {

// When each packet of a movie's first audio track starts, in seconds from the track's start.
QList<double> soundPacketTimes(const QString& path)
{
    QList<double> times;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return times;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    // With no audio track the index is negative and the list stays empty. Packets of other tracks
    // are read too, and each one must be unreferenced before the next read.
    while (index >= 0 && av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[index];
        const int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        if (packet->stream_index == index)
            times.append(double(packet->pts - first) * av_q2d(stream->time_base));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return times;
}

// What a movie's first sound track holds: when its tone begins (the first sample louder than half
// the tone, in seconds from the start of the sound) and how long the sound lasts.
struct Heard {
    double toneAt = 0;
    double seconds = 0;
};

// Gives nothing for a movie without readable sound or with sound that stays quiet. The threshold
// is passed slightly after the tone begins, so callers compare a cut with its source, where the
// delay is the same.
std::optional<Heard> listen(const QString& path)
{
    const auto sound = MovieReader::readSound(path, 0);
    for (size_t i = 0; sound && i < sound->samples.size(); ++i)
        if (std::abs(sound->samples[i]) > 0.15f)
            return Heard{sound->start + double(i) / sound->sampleRate,
                         double(sound->samples.size()) / sound->sampleRate};
    return std::nullopt;
}

} // namespace

TEST_F(VideoExporterTest, SoundIsCutToTheSampleInsideADecodedBuffer)
{
    // A tone starting at 1.25 s; the cut starts 480 samples (0.01 s) into the 1024-sample buffer
    // that begins before 1.1 s, so the tone must begin exactly 1.25 s minus the start in.
    MovieSpec spec = keyFrameMovie(2.0, false);
    spec.end = 3;
    spec.tones = {{2, 440, 1.25}};
    ASSERT_TRUE(writeMovie(path("tone.mp4"), spec));
    const QList<double> packets = soundPacketTimes(path("tone.mp4"));
    // Searching from the back finds the last buffer that starts before 1.1 s; this relies on the
    // packet times rising.
    const auto buffer = std::find_if(packets.rbegin(), packets.rend(), [](double t) { return t < 1.1; });
    ASSERT_NE(buffer, packets.rend());
    const double start = *buffer + 0.01;
    const std::optional<Heard> source = listen(path("tone.mp4"));
    ASSERT_TRUE(source);
    // Checks the generated movie first, so that a misplaced tone in the source is not taken for an
    // error of the export.
    ASSERT_NEAR(source->toneAt, 1.25, 0.002);

    const auto made = cut("tone.mp4", start, start + 1);
    ASSERT_TRUE(made) << made.error().description().toStdString();
    EXPECT_FALSE(made->usedPassthrough);
    const std::optional<Heard> heard = listen(path("out.mp4"));
    ASSERT_TRUE(heard);
    // Half a millisecond is 24 samples; a whole buffer kept or dropped would be off by 480 or 544.
    EXPECT_NEAR(heard->toneAt, source->toneAt - start, 0.0005);
    EXPECT_NEAR(heard->seconds, 1.0, 0.03);
}

TEST_F(VideoExporterTest, SoundWrittenWhileTheCutIsReadKeepsItsPlaceAndLength)
{
    // Five seconds of a cut: its sound reaches the writer in several parts while pictures are
    // still being decoded, and the tone must still begin where it did.
    MovieSpec spec = keyFrameMovie(2.0, false);
    spec.tones = {{2, 440, 4.25}};
    ASSERT_TRUE(writeMovie(path("late.mp4"), spec));
    const std::optional<Heard> source = listen(path("late.mp4"));
    ASSERT_TRUE(source);

    const auto made = cut("late.mp4", 0.5, 5.5);
    ASSERT_TRUE(made) << made.error().description().toStdString();
    EXPECT_FALSE(made->usedPassthrough);
    const std::optional<Heard> heard = listen(path("out.mp4"));
    ASSERT_TRUE(heard);
    // The tone is expected 4.25 - 0.5 = 3.75 s into the cut.
    EXPECT_NEAR(heard->toneAt, source->toneAt - 0.5, 0.0005);
    EXPECT_NEAR(heard->seconds, 5.0, 0.03);
    EXPECT_EQ(frameCount(path("out.mp4")), 5 * 60) << "every picture of the five seconds at 60 fps";
}
