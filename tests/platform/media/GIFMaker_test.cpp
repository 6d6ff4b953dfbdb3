/*
 * Turns small generated movies into GIFs and inspects the results as pictures, as frame delays and
 * as raw GIF records. The path is the same in the tests: describe a movie in a MovieSpec, write it
 * into the fixture's folder, run GIFMaker on it and read the output. Together they pin down that
 * equal pictures merge into longer frames, that later frames carry only what changed, and that a
 * failed or cancelled run leaves the folder as it was. Colours are compared with a tolerance
 * because the movie's compression shifts them.
 */
#include "platform/media/GIFMaker.h"

#include "core/recording/GifDelays.h"
#include "platform/files/FileFaults.h"
#include "support/MovieFixtures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <numeric>

using namespace kivano;
using namespace kivano::test;

namespace {

// Returns the pictures as shown, with partial frames already laid over earlier ones, in one pixel
// format so that they can be compared. A file that cannot be read gives an empty list.
QList<QImage> decodedFrames(const QString& path)
{
    QImageReader reader(path);
    QList<QImage> frames;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames.append(frame.convertToFormat(QImage::Format_RGB32));
    return frames;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double sum(const QList<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

// Each test gets a new folder that is removed with the fixture, so a full listing of it reveals
// any file left by accident.
class GIFMakerTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Files in the folder, hidden ones included.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(GIFMakerTest, ColoursAndTimesFollowTheMovie)
{
    MovieSpec spec;
    spec.size = {64, 48};
    spec.frames = colourRun(spec.size, 4, 0, 0.5);
    spec.end = 2;
    ASSERT_TRUE(writeMovie(path("m.mp4"), spec));

    QList<double> reported;
    GIFMaker::Request request{path("m.mp4"), path("m.gif"), 10, 640};
    request.progress = [&](double fraction) { reported.append(fraction); };
    const auto made = GIFMaker::make(request);
    ASSERT_TRUE(made) << GIFMaker::description(made.error()).toStdString();
    EXPECT_EQ(*made, QSize(64, 48));
    // Progress counts the sampled frames, 2 s at 10 a second, and not the four frames that remain
    // after merging.
    EXPECT_EQ(reported.size(), 20);
    EXPECT_DOUBLE_EQ(reported.last(), 1.0);

    // Equal frames merge: one GIF frame per colour, half a second each.
    const QByteArray gif = bytesOf(path("m.gif"));
    EXPECT_EQ(GifDelays::of(gif), (QList<double>{0.5, 0.5, 0.5, 0.5}));
    const QList<QImage> frames = decodedFrames(path("m.gif"));
    ASSERT_EQ(frames.size(), 4);
    for (int i = 0; i < 4; ++i)
        for (QPoint at : {QPoint(0, 0), QPoint(40, 30), QPoint(63, 47)})
            EXPECT_LE(colourDistance(frames[i].pixel(at), spec.frames[i].image.pixel(at)), 12) << i;
    EXPECT_EQ(entries(), (QStringList{"m.gif", "m.mp4"}));
}

TEST_F(GIFMakerTest, OnlyTheChangedBoxIsWrittenOverWhatStays)
{
    // A square moving over a still background.
    const QImage background = solidFrame({96, 64}, QColor(40, 40, 40));
    MovieSpec spec;
    spec.size = background.size();
    // The square is 10 pixels wide and moves 12 each time, so it never overlaps its last position.
    // It covers x 10 to 19 in the first frame and 58 to 67 in the fifth.
    for (int i = 0; i < 5; ++i) {
        QImage frame = background.copy();
        for (int y = 20; y < 30; ++y)
            for (int x = 10 + 12 * i; x < 20 + 12 * i; ++x)
                frame.setPixel(x, y, qRgb(255, 255, 0));
        spec.frames.append({i * 0.2, frame});
    }
    ASSERT_TRUE(writeMovie(path("moving.mp4"), spec));
    // Five frames a second match the 0.2 s steps, so each movie frame is sampled once. A width of
    // 0 sets no limit: the first GIF frame below still has the full 96 x 64 pixels.
    ASSERT_TRUE(GIFMaker::make({path("moving.mp4"), path("moving.gif"), 5, 0}));

    // giflib is used here because QImageReader hands out finished pictures and hides the box,
    // disposal and transparency of the single frames.
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path("moving.gif")).constData(), &error);
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 5);
    EXPECT_EQ(gif->SavedImages[0].ImageDesc.Width * gif->SavedImages[0].ImageDesc.Height, 96 * 64);
    for (int i = 1; i < 5; ++i) {
        const GifImageDesc& box = gif->SavedImages[i].ImageDesc;
        // The old and the new square together span 22 x 10 = 220 pixels. The bound of 1536 leaves
        // room for pixels near them that the movie's compression has altered.
        EXPECT_LE(box.Width * box.Height, 96 * 64 / 4) << i;
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        // The earlier picture has to stay on screen, since transparent pixels inside the box let
        // it show through.
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << i;
        EXPECT_NE(control.TransparentColor, NO_TRANSPARENT_COLOR) << i;
    }
    DGifCloseFile(gif, &error);

    // What shows: the square where it is now, the background where it was.
    const QList<QImage> frames = decodedFrames(path("moving.gif"));
    ASSERT_EQ(frames.size(), 5);
    // x 62 lies in the last square, x 14 in the first one, which must have been painted over
    // again, and x 90 was never touched.
    EXPECT_LE(colourDistance(frames[4].pixel(62, 25), qRgb(255, 255, 0)), 16);
    EXPECT_LE(colourDistance(frames[4].pixel(14, 25), background.pixel(14, 25)), 16);
    EXPECT_LE(colourDistance(frames[4].pixel(90, 5), background.pixel(90, 5)), 16);
}

TEST_F(GIFMakerTest, StillsBecomeOneLongFrame)
{
    // A range is a start and a length, so {1, 2} lasts 2 s. GIF stores a delay as a 16-bit count
    // of hundredths, at most 655.35 s, which splits 660 s into 655.35 and 4.65. At the short end,
    // a length of 0.01 s comes out as a delay of 0.02 s.
    const struct {
        const char* name;
        double length;
        std::optional<GIFMaker::Range> range;
        QList<double> delays;
    } cases[] = {
        {"5 s still", 5, std::nullopt, {5.0}},
        {"range inside a still", 5, GIFMaker::Range{1, 2}, {2.0}},
        {"0.01 s at 10 fps", 5, GIFMaker::Range{1, 0.01}, {0.02}},
        {"11-minute still is split", 660, std::nullopt, {655.35, 4.65}},
    };
    for (const auto& c : cases) {
        MovieSpec spec;
        spec.frames = {{0, solidFrame(spec.size, QColor(30, 144, 255))}};
        spec.end = c.length;
        ASSERT_TRUE(writeMovie(path("still.mp4"), spec)) << c.name;
        GIFMaker::Request request{path("still.mp4"), path("still.gif"), 10, 0};
        request.range = c.range;
        ASSERT_TRUE(GIFMaker::make(request)) << c.name;
        const QList<double> delays = GifDelays::of(bytesOf(path("still.gif")));
        ASSERT_EQ(delays.size(), c.delays.size()) << c.name;
        for (qsizetype i = 0; i < delays.size(); ++i)
            EXPECT_NEAR(delays[i], c.delays[i], 1e-9) << c.name;
        EXPECT_NEAR(sum(delays), sum(c.delays), 1e-9) << c.name;
        // Only the movie is removed. The GIF stays, so from the second case on make has to replace
        // an existing file.
        QFile::remove(path("still.mp4"));
    }
}

TEST_F(GIFMakerTest, WidthIsLimitedWithoutEnlarging)
{
    // Proportions are kept: 128 x 72 limited to 64 gives 64 x 36, while a source narrower than the
    // limit keeps its size. The 32 x 512 strip ends at 8 x 128, below the 16 allowed, so the width
    // is not the only thing that bounds the result.
    const struct {
        QSize source;
        int maxWidth;
        QSize expected;
    } cases[] = {{{128, 72}, 64, {64, 36}}, {{32, 128}, 64, {32, 128}}, {{32, 512}, 16, {8, 128}}};
    for (const auto& c : cases) {
        MovieSpec spec;
        spec.size = c.source;
        spec.frames = {{0, solidFrame(c.source, Qt::red)}};
        ASSERT_TRUE(writeMovie(path("s.mp4"), spec));
        const auto made = GIFMaker::make({path("s.mp4"), path("s.gif"), 10, c.maxWidth});
        ASSERT_TRUE(made);
        EXPECT_EQ(*made, c.expected);
        EXPECT_EQ(QImageReader(path("s.gif")).size(), c.expected);
        QFile::remove(path("s.mp4"));
    }
}

TEST_F(GIFMakerTest, FailuresLeaveNoFileAndKeepAReservedName)
{
    MovieSpec spec;
    spec.frames = colourRun(spec.size, 20, 0, 0.1);
    spec.end = 2;
    ASSERT_TRUE(writeMovie(path("m.mp4"), spec));
    // An empty file stands for a name already claimed by the caller. The failing runs aimed at it
    // must neither remove it nor leave anything inside.
    QFile(path("reserved.gif")).open(QIODevice::WriteOnly);

    // The movie ends at 2 s and the range begins at 12 s, so there is no frame to take.
    const auto outside = GIFMaker::make({path("m.mp4"), path("reserved.gif"), 10, 0, GIFMaker::Range{12, 3}});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), GIFMaker::GIFError::empty);

    const auto notMovie = GIFMaker::make({path("reserved.gif"), path("x.gif"), 10, 0});
    ASSERT_FALSE(notMovie);
    EXPECT_EQ(notMovie.error(), GIFMaker::GIFError::unreadable);

    {
        // The block ends the injected fault before the cancelled run, which would otherwise fail
        // for the wrong reason.
        FileFaults::Injected full({FileFaults::Step::write, 200});
        const auto failed = GIFMaker::make({path("m.mp4"), path("reserved.gif"), 10, 0});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), GIFMaker::GIFError::cannotWrite);
    }

    std::atomic<bool> cancelled = false;
    GIFMaker::Request request{path("m.mp4"), path("reserved.gif"), 10, 0};
    request.cancelled = &cancelled;
    // The flag is raised from inside the run, at half the work, so cancelling is tested with
    // frames already processed.
    request.progress = [&](double fraction) {
        if (fraction >= 0.5)
            cancelled = true;
    };
    const auto stopped = GIFMaker::make(request);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), GIFMaker::GIFError::cancelled);

    EXPECT_EQ(QFileInfo(path("reserved.gif")).size(), 0);
    EXPECT_EQ(entries(), (QStringList{"m.mp4", "reserved.gif"}));
}
