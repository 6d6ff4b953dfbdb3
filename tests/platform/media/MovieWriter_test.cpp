/*
 * Writes short movies of flat colours, noise and tones, then reads them back to check codecs,
 * colours, timing, key frames and what is left on disk after a failure. A writer is opened on a
 * path with no file yet, given pictures and sound at rising times, and finished with the time at
 * which the movie ends. Failure can surface at any of those steps, so the helpers fold them into
 * one bool. Times go in as nanoseconds and come back as seconds. Cut or size-capped files then go
 * through fragment recovery and the faststart remux.
 */
#include "platform/media/FragmentedMovie.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MovieReader.h"
#include "platform/media/MovieRemux.h"
#include "platform/media/MovieWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

using namespace kivano;

namespace {

// One second in nanoseconds, the unit of the writer's frame and end times: i * kS / 10 puts frame
// 3 at 300,000,000.
constexpr qint64 kS = 1'000'000'000;

QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Interleaved samples of a sine at half of full scale, the same in each channel, at a fixed 48,000
// frames a second. `offset` is the number of frames already produced, so a sound made block by
// block goes on as one wave instead of starting again at phase zero.
std::vector<float> tone(double hz, int frames, int channels, int offset = 0)
{
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[size_t(i * channels + c)] = float(0.5 * std::sin(2 * M_PI * hz * (i + offset) / 48000.0));
    return samples;
}

// One second at 10 fps, red then blue, with a 440 Hz stereo track.
bool writeMovie(const QString& path, std::optional<qint64> byteLimit = std::nullopt, bool fragmented = true)
{
    MovieWriter::Config config;
    config.path = path;
    config.video = VideoEncoding::h264Settings(320, 240, 10);
    config.audio = {VideoEncoding::aacSettings(2)};
    config.fragmented = fragmented;
    config.byteLimit = byteLimit;
    QString error;
    std::unique_ptr<MovieWriter> writer = MovieWriter::open(config, &error);
    if (!writer)
        return false;
    bool ok = true;
    for (int i = 0; i < 10; ++i) {
        // The pictures are 640 × 480 but the movie is 320 × 240, so this also takes the writer
        // through scaling. With `ok` tested first, nothing more is written after the first
        // failure.
        ok = ok && writer->writeVideo(filled({640, 480}, i < 5 ? Qt::red : Qt::blue), i * kS / 10);
        // 4,800 frames at 48,000 a second last 0.1 s, as long as one picture at 10 fps, so sound
        // and picture advance together and both reach one second after ten rounds.
        const std::vector<float> samples = tone(440, 4800, 2, i * 4800);
        ok = ok && writer->writeAudio(0, samples.data(), 4800);
    }
    // finish() stands before `ok` so that it runs even after a failed write; the other way round,
    // the short circuit would skip it.
    return writer->finish(kS) && ok;
}

// Five seconds of changing noise, a frame every 0.1 s: every fragment is large.
bool writeNoise(const QString& path, std::optional<qint64> byteLimit)
{
    MovieWriter::Config config;
    config.path = path;
    config.video = VideoEncoding::h264Settings(320, 240, 10);
    config.byteLimit = byteLimit;
    QString error;
    std::unique_ptr<MovieWriter> writer = MovieWriter::open(config, &error);
    if (!writer)
        return false;
    // The fixed seed gives every call the same pixels, so a size measured on an unlimited movie is
    // a fair base for the limit of a second one.
    std::mt19937 noise(7);
    QImage frame(320, 240, QImage::Format_RGB32);
    bool ok = true;
    for (int i = 0; i < 50; ++i) {
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixel(x, y, noise());
        // Here the write comes before `ok`, unlike in writeMovie: the writer keeps being handed
        // frames after it has failed, and one failure still makes the result false.
        ok = writer->writeVideo(frame, i * kS / 10) && ok;
    }
    return writer->finish(5 * kS) && ok;
}

// The times, in seconds, of the key frames of a movie's first video track.
QList<double> keyFrameTimes(const QString& path)
{
    // Reads packets without decoding them and trusts the container's key flag. The list stays
    // empty when the file can't be opened or has no video, so callers check for that before using
    // first() or last().
    QList<double> times;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return times;
    // Negative when there is no video stream; the loop below tests this before it reads, so
    // `streams` is never indexed with it.
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (video >= 0 && av_read_frame(format, packet) >= 0) {
        // pts counts in the stream's own time base, and av_q2d turns that into seconds: with a
        // base of 1/15360, a pts of 30720 is 2.0.
        if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY))
            times.append(double(packet->pts) * av_q2d(format->streams[video]->time_base));
        // Packets of other streams are released too, since av_read_frame hands over a new
        // reference each time.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return times;
}

// The strength of a single frequency, by Goertzel's recurrence: s1 and s2 hold the last two
// states, and the power follows from them at the end without a full transform. Dividing by the
// sample count makes it depend on length, so only values from the same samples are compared.
// `samples` must not be empty, or the result is 0/0.
double goertzel(const std::vector<float>& samples, int rate, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(samples.size());
}

// Each test gets a fixture, and so a temporary directory, of its own: names such as "fast.mp4" can
// recur between tests without meeting, and the files go away with the fixture.
class MovieFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(MovieFiles, WritesHighProfileBt709WithoutBFramesAndStereoAac)
{
    ASSERT_TRUE(writeMovie(path("a.mp4")));
    const std::optional<MovieReader::Info> info = MovieReader::probe(path("a.mp4"));
    ASSERT_TRUE(info);
    // An assertion rather than an expectation, because the tracks are indexed below; the video is
    // expected first and the sound second.
    ASSERT_EQ(info->tracks.size(), 2);
    const MovieReader::Track& video = info->tracks[0];
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.profile, "High");
    EXPECT_FALSE(video.hasBFrames);
    EXPECT_TRUE(video.bt709);
    EXPECT_EQ(QSize(video.width, video.height), QSize(320, 240));
    const MovieReader::Track& audio = info->tracks[1];
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(info->duration, 1.0, 0.1);

    // Colours survive the BT.709 round trip; the last frame is the blue one.
    QList<QRgb> colours;
    QList<double> times;
    // Samples the centre of each picture, away from edges. Returning true asks for the next frame.
    ASSERT_TRUE(MovieReader::readFrames(path("a.mp4"), [&](const QImage& frame, double t) {
        colours.append(frame.pixel(160, 120));
        times.append(t);
        return true;
    }));
    ASSERT_EQ(colours.size(), 10);
    EXPECT_NEAR(qRed(colours.first()), 255, 6);
    EXPECT_NEAR(qBlue(colours.first()), 0, 6);
    EXPECT_NEAR(qBlue(colours.last()), 255, 6);
    // Ten frames 0.1 s apart span nine intervals, hence 0.9 and not 1.0.
    EXPECT_NEAR(times.last() - times.first(), 0.9, 0.01);

    const std::optional<MovieReader::Sound> sound = MovieReader::readSound(path("a.mp4"), 0);
    ASSERT_TRUE(sound);
    // A pure 440 Hz sine has next to nothing an octave up, so a factor of 100 tells the tone from
    // noise or distortion while allowing for lossy coding.
    EXPECT_GT(goertzel(sound->samples, sound->sampleRate, 440), 100 * goertzel(sound->samples, sound->sampleRate, 880));
}

TEST_F(MovieFiles, AMovieCutOffByACrashStillPlaysItsFragments)
{
    ASSERT_TRUE(writeMovie(path("whole.mp4")));
    QFile whole(path("whole.mp4"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(path("cut.mp4"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() - 200)); // the end of the last fragment is missing
    cut.close();
    int frames = 0;
    // ++frames > 0 is true each time, so the callback counts the frames and reading goes on to the
    // end.
    EXPECT_TRUE(MovieReader::readFrames(path("cut.mp4"), [&](const QImage&, double) { return ++frames > 0; }));
    EXPECT_GT(frames, 0);
    EXPECT_FALSE(MediaInfo::posterFrame(path("cut.mp4")).isNull());
}

TEST_F(MovieFiles, WriterFailingAfterSomeBytesReportsIt)
{
    EXPECT_FALSE(writeMovie(path("full.mp4"), 20000));
}

// A writer that fails part way: the movie is cut back to its last whole fragment, which plays;
// one that failed before its first fragment is left as it was.
TEST_F(MovieFiles, AFailedMovieKeepsItsWholeFragments)
{
    ASSERT_TRUE(writeNoise(path("whole.mp4"), std::nullopt));
    // Half the size of the same movie written without a limit, so the failure falls well after the
    // first fragments whatever size the encoder gives them.
    const qint64 limit = QFileInfo(path("whole.mp4")).size() / 2;
    ASSERT_FALSE(writeNoise(path("half.mp4"), limit));
    const std::optional<double> kept = FragmentedMovie::keepWholeFragments(path("half.mp4"));
    ASSERT_TRUE(kept);
    EXPECT_GE(*kept, 0.9);
    EXPECT_LT(*kept, 4.0);
    EXPECT_LE(QFileInfo(path("half.mp4")).size(), limit);
    QList<double> times;
    ASSERT_TRUE(MovieReader::readFrames(path("half.mp4"), [&](const QImage&, double t) {
        times.append(t);
        return true;
    }));
    ASSERT_FALSE(times.isEmpty());
    // At 10 fps the kept seconds give the frame count: 2.0 s kept means 20 frames. Rounding
    // absorbs the error of the floating-point product.
    EXPECT_EQ(times.size(), qRound(*kept * 10)) << "every frame of the whole fragments, nothing after them";

    // 3,000 bytes are too few for a first whole fragment of noise, so there is nothing to cut back
    // to. The size is taken before the call to show that the file is left alone.
    ASSERT_FALSE(writeNoise(path("none.mp4"), 3000));
    const qint64 size = QFileInfo(path("none.mp4")).size();
    EXPECT_FALSE(FragmentedMovie::keepWholeFragments(path("none.mp4")));
    EXPECT_EQ(QFileInfo(path("none.mp4")).size(), size);
}

// Frames come only when the screen changes: a key frame is forced once two seconds of movie
// time went by since the last one, however few frames came between.
TEST_F(MovieFiles, AKeyFrameComesAtLeastEveryTwoSecondsOfMovieTime)
{
    MovieWriter::Config config;
    config.path = path("sparse.mp4");
    config.video = VideoEncoding::h264Settings(320, 240, 30);
    QString error;
    std::unique_ptr<MovieWriter> writer = MovieWriter::open(config, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    // One frame a second at a nominal 30 fps: ten frames in all, so a key frame interval counted
    // in frames, such as 60, would never come round.
    for (int second = 0; second < 10; ++second)
        ASSERT_TRUE(writer->writeVideo(filled({320, 240}, QColor::fromHsv(second * 30, 200, 200)), second * kS));
    ASSERT_TRUE(writer->finish(10 * kS));

    const QList<double> keys = keyFrameTimes(path("sparse.mp4"));
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.first(), 0);
    // Only an upper bound, so extra key frames pass; key frames at 0, 2, 4, 6 and 8 s just meet
    // it.
    for (qsizetype i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i] - keys[i - 1], 2.0 + 1e-6) << "after " << keys[i - 1];
    // The loop compares neighbours only and would not notice key frames ceasing early. The last
    // picture is at 9 s, so the last key frame may be no earlier than 8 s or so.
    EXPECT_GE(keys.last(), 8.0) << "up to the end";
}

TEST_F(MovieFiles, FaststartKeepsTracksAndTiming)
{
    ASSERT_TRUE(writeMovie(path("frag.mp4")));
    QString error;
    ASSERT_TRUE(MovieRemux::faststart(path("frag.mp4"), path("fast.mp4"), &error)) << error.toStdString();
    QFile fast(path("fast.mp4"));
    ASSERT_TRUE(fast.open(QIODevice::ReadOnly));
    const QByteArray head = fast.read(64);
    EXPECT_LT(head.indexOf("moov"), 64) << "the index comes first";
    const auto before = MovieReader::probe(path("frag.mp4"));
    const auto after = MovieReader::probe(path("fast.mp4"));
    ASSERT_TRUE(before && after);
    ASSERT_EQ(after->tracks.size(), 2);
    int frames = 0;
    MovieReader::readFrames(path("fast.mp4"), [&](const QImage&, double) { return ++frames > 0; });
    EXPECT_EQ(frames, 10) << "the last frame, which the fragments give no duration, is kept";
    EXPECT_EQ(after->tracks[0].codec, "h264");
    EXPECT_EQ(after->tracks[1].codec, "aac");
    // The tolerance is half of a 0.1 s frame, so a length off by a whole frame fails.
    EXPECT_NEAR(after->duration, before->duration, 0.05);
}

// A still screen gives one frame that lasts the whole recording; its length lives only in that
// frame's packet, which the fragmented movie's header does not count.
TEST_F(MovieFiles, FaststartKeepsTheLengthOfAStillRecording)
{
    MovieWriter::Config config;
    config.path = path("still.mp4");
    config.video = VideoEncoding::h264Settings(320, 240, 30);
    config.fragmented = true;
    QString error;
    auto writer = MovieWriter::open(config, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    ASSERT_TRUE(writer->writeVideo(filled({320, 240}, Qt::green), 0));
    // The only place where the four seconds are given: the single frame starts at 0 and lasts
    // until the end passed here.
    ASSERT_TRUE(writer->finish(4 * kS));
    ASSERT_TRUE(MovieRemux::faststart(path("still.mp4"), path("fast.mp4"), &error)) << error.toStdString();
    const auto after = MovieReader::probe(path("fast.mp4"));
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->duration, 4.0, 0.05);
}

TEST_F(MovieFiles, FaststartFailingLeavesNoOutputAndTheSourceIntact)
{
    ASSERT_TRUE(writeMovie(path("frag.mp4")));
    const qint64 size = QFileInfo(path("frag.mp4")).size();
    QString error;
    EXPECT_FALSE(MovieRemux::faststart(path("frag.mp4"), path("fast.mp4"), &error, 4000));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path("fast.mp4")));
    EXPECT_EQ(QFileInfo(path("frag.mp4")).size(), size);
    // A second way to fail, with no source at all, and under another output name so that the two
    // results can't be confused.
    EXPECT_FALSE(MovieRemux::faststart(path("missing.mp4"), path("fast2.mp4"), &error));
    EXPECT_FALSE(QFile::exists(path("fast2.mp4")));
}

TEST_F(MovieFiles, PosterIsTheFirstFrameFittedIntoTheBox)
{
    MovieWriter::Config config;
    config.path = path("wide.mp4");
    config.video = VideoEncoding::h264Settings(2048, 512, 30);
    QString error;
    auto writer = MovieWriter::open(config, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    // Green first and red after it, so the colour of the poster tells which frame was taken.
    // Fitting 2048 × 512 into 1024 × 1024 halves both sides, which gives 1024 × 256.
    ASSERT_TRUE(writer->writeVideo(filled({2048, 512}, Qt::green), 0));
    ASSERT_TRUE(writer->writeVideo(filled({2048, 512}, Qt::red), kS / 30));
    ASSERT_TRUE(writer->finish(kS / 15));
    const QImage poster = MediaInfo::posterFrame(path("wide.mp4"));
    EXPECT_EQ(poster.size(), QSize(1024, 256));
    EXPECT_NEAR(qGreen(poster.pixel(512, 128)), 255, 8);
    EXPECT_NEAR(qRed(poster.pixel(512, 128)), 0, 8);

    QFile text(path("note.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie");
    text.close();
    EXPECT_TRUE(MediaInfo::posterFrame(path("note.txt")).isNull());
    EXPECT_TRUE(MediaInfo::posterFrame(path("missing.mp4")).isNull());
}

TEST_F(MovieFiles, OpeningOverAnExistingFileFails)
{
    QFile existing(path("taken.mp4"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    // Closed before the writer tries the path, so that "mine" is on disk and can be compared
    // afterwards.
    existing.close();
    MovieWriter::Config config;
    config.path = path("taken.mp4");
    config.video = VideoEncoding::h264Settings(64, 64, 30);
    QString error;
    EXPECT_FALSE(MovieWriter::open(config, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile check(path("taken.mp4"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "mine");
}

namespace {

// A decoded-style YUV 4:2:0 picture of one colour, tagged with its matrix and range.
AVFrame* yuvPicture(QSize size, int y, int u, int v, AVColorSpace matrix, AVColorRange range)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    frame->colorspace = matrix;
    frame->color_range = range;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane) {
        // The chroma planes have half the rows, rounded up: 48 rows of luma go with 24 of chroma,
        // 49 with 25.
        const int rows = plane == 0 ? size.height() : (size.height() + 1) / 2;
        // Fills by linesize, which may be wider than the picture, so any padding at the row ends
        // gets the same value; one byte is one sample in this format.
        std::memset(frame->data[plane], plane == 0 ? y : plane == 1 ? u : v, size_t(frame->linesize[plane]) * size_t(rows));
    }
    return frame;
}

} // namespace

TEST_F(MovieFiles, DecodedPicturesKeepTheirColoursWhateverTheirMatrix)
{
    // Pure green (0, 255, 0) in each matrix and range; a picture passed on in the wrong matrix
    // comes out tens of levels off.
    const struct {
        const char* name;
        // Green's luma weight is 0.7152 in BT.709 and 0.587 in BT.601. In limited range that gives
        // 16 + 219 × 0.7152 ≈ 173 and 16 + 219 × 0.587 ≈ 145; in full range 255 × 0.7152 ≈ 182. U
        // and V follow from the same weights around 128.
        int y, u, v;
        AVColorSpace matrix;
        AVColorRange range;
        // The size of the picture handed in; the movie is 64 × 48 throughout, so 128 × 96 has to
        // be scaled on the way.
        QSize size;
    } cases[] = {
        {"BT.709, same size", 173, 42, 26, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, {64, 48}},
        {"BT.709, resized", 173, 42, 26, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, {128, 96}},
        {"BT.601", 145, 54, 34, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, {64, 48}},
        {"BT.709, full range", 182, 30, 12, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, {64, 48}},
    };
    for (const auto& c : cases) {
        MovieWriter::Config config;
        config.path = path("green.mp4");
        config.video = VideoEncoding::h264Settings(64, 48, 30);
        config.fragmented = false;
        QString error;
        auto writer = MovieWriter::open(config, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        AVFrame* picture = yuvPicture(c.size, c.y, c.u, c.v, c.matrix, c.range);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(writer->writeVideo(picture, 0)) << c.name;
        // The same picture again at the next frame time: writing leaves it with the caller, who
        // frees it once after both calls.
        EXPECT_TRUE(writer->writeVideo(picture, kS / 30)) << c.name;
        av_frame_free(&picture);
        ASSERT_TRUE(writer->finish(kS / 15)) << c.name << ": " << writer->error().toStdString();
        // The writer is destroyed before the movie is read back and removed.
        writer.reset();

        QImage first;
        ASSERT_TRUE(MovieReader::readFrames(path("green.mp4"), [&](const QImage& frame, double) {
            first = frame;
            // False ends the reading after the first frame, which still counts as success.
            return false;
        }));
        ASSERT_EQ(first.size(), QSize(64, 48)) << c.name;
        const QRgb seen = first.pixel(32, 24);
        EXPECT_LE(qRed(seen), 8) << c.name;
        EXPECT_GE(qGreen(seen), 245) << c.name;
        EXPECT_LE(qBlue(seen), 8) << c.name;
        // Every case uses the same path, and opening a writer over an existing file fails, so the
        // next round needs this one's movie gone.
        QFile::remove(path("green.mp4"));
    }
}
