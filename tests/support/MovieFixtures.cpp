/*
 * Makes test movies by feeding MovieWriter, and the single-colour pictures that go into them.
 * writeMovie follows a MovieSpec and writes all frames first, then each tone track in one piece;
 * writeRecording alternates a frame and a tenth of a second of sound. Both open the writer, feed
 * it and finish it in that order, and note a gtest failure before they return false.
 */
#include "support/MovieFixtures.h"

#include "platform/media/MovieWriter.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kivano::test {

namespace {

constexpr qint64 kNanoseconds = 1'000'000'000;
constexpr int kRate = 48000;

qint64 nanoseconds(double seconds)
{
    // Rounds to the nearest nanosecond, so a fraction that a double holds slightly too low is not
    // cut to the one below.
    return qint64(std::llround(seconds * kNanoseconds));
}

} // namespace

bool writeMovie(const QString& path, const MovieSpec& spec)
{
    MovieWriter::Config config;
    config.path = path;
    config.video = VideoEncoding::h264Settings(spec.size.width(), spec.size.height(), spec.fps);
    // As a delivered capture is: one index up front.
    config.fragmented = false;
    for (const MovieSpec::Tone& tone : spec.tones)
        config.audio.append(VideoEncoding::aacSettings(tone.channels));
    QString error;
    auto writer = MovieWriter::open(config, &error);
    EXPECT_TRUE(writer) << error.toStdString();
    // EXPECT_TRUE notes the failure but lets the function go on, so the null writer is caught
    // here.
    if (!writer)
        return false;
    for (const MovieSpec::Frame& frame : spec.frames)
        if (!writer->writeVideo(frame.image, nanoseconds(frame.time), frame.keyFrame)) {
            ADD_FAILURE() << "frame at " << frame.time << ": " << writer->error().toStdString();
            return false;
        }
    for (int t = 0; t < spec.tones.size(); ++t) {
        const MovieSpec::Tone& tone = spec.tones[t];
        // Samples per channel, counted from the movie's start with the silence included: a tone
        // from 0.5 to 1 second has 48000, the first 24000 of them zero.
        const auto samples = qint64(std::llround(tone.to.value_or(spec.end) * kRate));
        std::vector<float> data(size_t(samples) * size_t(tone.channels));
        // Channels are interleaved and all carry the same wave. Its phase runs from the start of
        // the track, not from tone.from, so the tone may set in mid-wave.
        for (qint64 s = 0; s < samples; ++s)
            for (int c = 0; c < tone.channels; ++c)
                data[size_t(s) * size_t(tone.channels) + size_t(c)] =
                    s < tone.from * kRate ? 0.0f : float(0.3 * std::sin(2 * M_PI * tone.hz * double(s) / kRate));
        if (!writer->writeAudio(t, data.data(), int(samples))) {
            ADD_FAILURE() << "tone " << t << ": " << writer->error().toStdString();
            return false;
        }
    }
    const bool finished = writer->finish(nanoseconds(spec.end));
    EXPECT_TRUE(finished) << writer->error().toStdString();
    return finished;
}

bool writeRecording(const QString& path, int soundTracks)
{
    MovieWriter::Config config;
    config.path = path;
    config.video = VideoEncoding::h264Settings(320, 240, 10);
    for (int i = 0; i < soundTracks; ++i)
        config.audio.append(VideoEncoding::aacSettings(2));
    QString error;
    auto writer = MovieWriter::open(config, &error);
    if (!writer) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    // A tenth of a second: 4800 samples for each of two channels, 9600 floats, reused for every
    // block and track.
    std::vector<float> samples(size_t(kRate / 10) * 2);
    bool written = true;
    for (int i = 0; i < 10 && written; ++i) {
        // Frame 3, for example, has hue 90 and is shown from 300,000,000 ns.
        written = writer->writeVideo(solidFrame({320, 240}, QColor::fromHsv(i * 30, 255, 255)), i * kNanoseconds / 10);
        for (int t = 0; t < soundTracks && written; ++t) {
            // Every block starts at phase zero and still joins the one before: 440 Hz makes 44
            // whole waves in a tenth of a second, and the other tracks use multiples of it.
            for (size_t s = 0; s < samples.size() / 2; ++s)
                samples[2 * s] = samples[2 * s + 1] = float(0.3 * std::sin(2 * M_PI * (440 + 440 * t) * double(s) / kRate));
            written = writer->writeAudio(t, samples.data(), kRate / 10);
        }
    }
    // Finishes only when every write went through; a failed write skips this step and goes
    // straight to the report.
    written = written && writer->finish(kNanoseconds);
    if (!written)
        ADD_FAILURE() << writer->error().toStdString();
    return written;
}

QImage solidFrame(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QList<MovieSpec::Frame> colourRun(QSize size, int count, double start, double step)
{
    static const QColor cycle[] = {QColor(0xFF, 0x6B, 0x35), QColor(30, 144, 255), QColor(40, 200, 80), QColor(250, 250, 250),
                                   QColor(20, 20, 20)};
    QList<MovieSpec::Frame> frames;
    // Each time is worked out from the index instead of summed up, so rounding errors do not build
    // up. The sixth frame has the first colour again.
    for (int i = 0; i < count; ++i)
        frames.append({start + i * step, solidFrame(size, cycle[i % 5])});
    return frames;
}

int colourDistance(QRgb a, QRgb b)
{
    // For (10, 20, 30) and (15, 18, 60) the differences are 5, 2 and 30, so the distance is 30.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace kivano::test
