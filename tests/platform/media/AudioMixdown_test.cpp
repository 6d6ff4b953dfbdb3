/*
 * Writes short movies with known tones, mixes their audio in place and reads the result back. Two
 * audio tracks beside a picture must become one stereo track holding both tones, with the picture
 * unchanged; other files must stay as they are byte for byte. When writing or syncing the mixed
 * copy fails, the recording must keep its size and both tracks. The tests also look for leftover
 * working files in the recording's folder.
 */
#include "platform/media/AudioMixdown.h"
#include "platform/files/FileFaults.h"
#include "platform/media/MovieReader.h"
#include "platform/media/MovieWriter.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

constexpr qint64 kS = 1'000'000'000;

// One second of picture with a 440 Hz stereo track and, when asked, an 880 Hz mono one.
void writeMovie(const QString& path, int tracks)
{
    MovieWriter::Config config;
    config.path = path;
    config.video = VideoEncoding::h264Settings(64, 64, 10);
    const int channels[] = {2, 1};
    for (int t = 0; t < tracks; ++t)
        config.audio.append(VideoEncoding::aacSettings(channels[t]));
    QString error;
    auto writer = MovieWriter::open(config, &error);
    ASSERT_TRUE(writer);
    for (int i = 0; i < 10; ++i) {
        QImage frame(64, 64, QImage::Format_RGB32);
        frame.fill(i % 2 ? Qt::black : Qt::white);
        ASSERT_TRUE(writer->writeVideo(frame, i * kS / 10));
        for (int t = 0; t < tracks; ++t) {
            // One block is 4800 samples per channel, 0.1 s at 48 kHz, and so matches one picture
            // at 10 frames a second. Channels are interleaved. The sine runs on from block to
            // block because its time includes i * 4800; restarting it at zero could put clicks
            // into the sound and blur the tones measured later.
            std::vector<float> samples(size_t(4800 * channels[t]));
            for (size_t s = 0; s < 4800; ++s)
                for (int c = 0; c < channels[t]; ++c)
                    samples[s * size_t(channels[t]) + size_t(c)] =
                        float(0.3 * std::sin(2 * M_PI * 440 * (t + 1) * double(s + size_t(i) * 4800) / 48000));
            ASSERT_TRUE(writer->writeAudio(t, samples.data(), 4800));
        }
    }
    ASSERT_TRUE(writer->finish(kS));
}

// Measures the power at one frequency with the Goertzel recurrence, which needs only the last two
// states instead of a whole Fourier transform. Dividing by the sample count means the list must
// not be empty.
double energy(const std::vector<float>& samples, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / 48000);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(samples.size());
}

QStringList mixFiles(const QTemporaryDir& dir)
{
    // The working files start with a dot, so without the Hidden filter this list would be empty
    // even if some were left.
    return QDir(dir.path()).entryList({".mix-*"}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(AudioMixdown, TwoTracksBecomeOneStereoTrackWithBothTones)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.mp4");
    writeMovie(path, 2);
    QList<QImage> before;
    MovieReader::readFrames(path, [&](const QImage& f, double) {
        before.append(f);
        return true;
    });
    // An empty optional means there is nothing to report, whether the file was mixed or needed no
    // mixing; a failure comes back as text.
    EXPECT_EQ(AudioMixdown::mixIfNeeded(path), std::nullopt);
    const auto info = MovieReader::probe(path);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->count(MovieReader::Track::Kind::audio), 1);
    EXPECT_EQ(info->tracks[1].channels, 2);
    EXPECT_EQ(info->tracks[1].sampleRate, 48000);
    const auto sound = MovieReader::readSound(path, 0);
    ASSERT_TRUE(sound);
    // Dividing by the rate alone gives one second, so the sound is read back as one value per
    // instant although the track is stereo.
    EXPECT_NEAR(double(sound->samples.size()) / 48000, 1.0, 0.05);
    // 1320 Hz is in neither track and serves as the background level that both tones must exceed
    // fifty times.
    const double quiet = energy(sound->samples, 1320);
    EXPECT_GT(energy(sound->samples, 440), 50 * quiet);
    EXPECT_GT(energy(sound->samples, 880), 50 * quiet);
    QList<QImage> after;
    MovieReader::readFrames(path, [&](const QImage& f, double) {
        after.append(f);
        return true;
    });
    EXPECT_EQ(after, before) << "the picture is copied, not re-encoded";
    EXPECT_TRUE(mixFiles(dir).isEmpty());
}

TEST(AudioMixdown, FilesWithOneTrackOrNoPictureAreLeftAlone)
{
    QTemporaryDir dir;
    const QString soundOnly = dir.filePath("sound.mp4");
    // Both sounds are mapped explicitly, since ffmpeg would otherwise pick a single audio stream.
    // The file then has two tracks and still must not be mixed, as it has no picture.
    ASSERT_EQ(test::runTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=1", "-f", "lavfi", "-i",
                             "sine=f=880:d=1", "-map", "0", "-map", "1", "-c:a", "aac", soundOnly})
                  .exitCode,
              0);
    for (int tracks : {1, 0, -1}) {
        const QString path = tracks < 0 ? soundOnly : dir.filePath(QStringLiteral("m%1.mp4").arg(tracks));
        if (tracks >= 0)
            writeMovie(path, tracks);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        EXPECT_EQ(AudioMixdown::mixIfNeeded(path), std::nullopt);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes) << tracks;
    }
    EXPECT_TRUE(mixFiles(dir).isEmpty());
}

TEST(AudioMixdown, AWriterFailingHalfWayLeavesTheRecordingAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.mp4");
    writeMovie(path, 2);
    const qint64 size = QFileInfo(path).size();
    // The same kind of movie mixes without trouble in the first test; the extra argument is what
    // makes this run fail.
    const std::optional<QString> failure = AudioMixdown::mixIfNeeded(path, 3000);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(MovieReader::probe(path)->count(MovieReader::Track::Kind::audio), 2);
    EXPECT_TRUE(mixFiles(dir).isEmpty());
}

// The mixed copy replaces the recording only once it is on the disk.
TEST(AudioMixdown, ACopyThatCannotBeSyncedLeavesTheRecordingAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.mp4");
    writeMovie(path, 2);
    const qint64 size = QFileInfo(path).size();
    // The fault stays in force while this object lives. Only the sync step fails, so the copy has
    // been written when the mix has to give up.
    FileFaults::Injected fault({FileFaults::Step::sync});
    EXPECT_TRUE(AudioMixdown::mixIfNeeded(path));
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(MovieReader::probe(path)->count(MovieReader::Track::Kind::audio), 2);
    EXPECT_TRUE(mixFiles(dir).isEmpty());
}
