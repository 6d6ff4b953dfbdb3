/*
 * Exercises making GIFs from video captures and opening captures for trimming. The video helper
 * writes a short real movie and stores it as a capture; makeGIF then works in the background, so
 * the tests wait for toasts or for the store to change before they look at the result. A finished
 * GIF is checked as a whole: its record, its picture file, the kept copy of the movie and the trim
 * document. Trimming is judged by the ids passed to the editor callback and by the toasts.
 */
#include "app/stack/ItemActions.h"

#include "app/recording/GifJobs.h"
#include "app/store/StoreFixture.h"
#include "core/recording/TrimDocument.h"
#include "support/MovieFixtures.h"
#include "support/XSession.h"

#include <QDir>
#include <QImageReader>

using namespace kivano;
using namespace kivano::test;

namespace {

class ItemActionsVideoTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ItemActions::Environment environment;
        environment.store = store.get();
        environment.toast = [this](const QString& text, const QString&, double) { toasts.append(text); };
        environment.openTrimEditor = [this](const QUuid& id) { trimmed.append(id); };
        // Read at each request, so a test sets gifWidth before it calls makeGIF. Both values must
        // turn up again in the trim document, as the first two arguments of wholeGif.
        environment.gifSettings = [this] { return std::pair(10, gifWidth); };
        environment.media = &media;
        actions = std::make_unique<ItemActions>(std::move(environment));
    }

    // A two-second 320 × 240 movie recorded at `scale`, stored as a video capture.
    CaptureItem video(qint64 scale)
    {
        MovieSpec spec;
        spec.size = {320, 240};
        spec.frames = colourRun(spec.size, 4, 0, 0.5);
        spec.end = 2;
        EXPECT_TRUE(writeMovie(home.path() + "/source.mp4", spec));
        const QByteArray movie = readFile(home.path() + "/source.mp4");
        // The bytes are already in memory, so the stored capture is the only movie left and the
        // next call can write the same path again.
        QFile::remove(home.path() + "/source.mp4");
        return appendFile(QStringLiteral("clip %1.mp4").arg(scale), movie, [scale](CaptureItem& item) {
            item.pixelWidth = 320;
            item.pixelHeight = 240;
            // The scale changes only the record: the movie is 320 × 240 pixels whatever value is
            // passed.
            item.scale = scale;
            item.duration = 2;
            item.sourceApp = QStringLiteral("Player");
        });
    }

    // Keeps the order of the store; the tests take the last entry as the newest GIF.
    QList<CaptureItem> gifs() const
    {
        QList<CaptureItem> found;
        for (const CaptureItem& item : store->items())
            if (item.kind() == CaptureItem::Kind::gif)
                found.append(item);
        return found;
    }

    int gifWidth = 1280;
    QStringList toasts;
    QList<QUuid> trimmed;
    std::unique_ptr<ItemActions> actions;
};

} // namespace

TEST_F(ItemActionsVideoTest, AGifIsMadeBesideTheVideoWithItsMovieAndTrimDocument)
{
    const struct {
        qint64 scale;
        int gifWidth;
        QSize gif;
        // At scale 2 the movie is 160 points wide, below the limit of 1280, so it is not enlarged
        // and becomes 160 × 120 at scale 1. Width 0 sets no limit and keeps both pixels and scale.
        // At scale 1 a limit of 200 shrinks 320 × 240 to 200 × 150.
        qint64 gifScale;
    } cases[] = {
        {2, 1280, {160, 120}, 1}, // the width counts in points: 320 pixels at scale 2
        {2, 0, {320, 240}, 2},    // the original pixels
        {1, 200, {200, 150}, 1},
    };
    for (const auto& c : cases) {
        gifWidth = c.gifWidth;
        toasts.clear();
        const CaptureItem source = video(c.scale);
        // The cases share one store, so GIFs from earlier rounds are still there and only the
        // increase is checked.
        const qsizetype before = gifs().size();
        actions->makeGIF(source.id);
        // Two toasts mark a finished job, one at the start and one for the outcome. That is why
        // the list is cleared before each request.
        ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }, 20000));
        EXPECT_EQ(toasts, (QStringList{QString::fromUtf8("GIF 만드는 중…"), QString::fromUtf8("GIF를 만들었습니다")}));
        ASSERT_EQ(gifs().size(), before + 1);
        const CaptureItem gif = gifs().last();
        EXPECT_EQ(QSize(int(gif.pixelWidth), int(gif.pixelHeight)), c.gif);
        EXPECT_EQ(QImageReader(store->files().fileURL(gif)).size(), c.gif);
        EXPECT_EQ(gif.scale, c.gifScale);
        // The video's own scale is kept apart from the GIF's, which is 1 in the first case
        // although the video has 2.
        EXPECT_EQ(gif.originalScale, c.scale);
        EXPECT_EQ(gif.sourceApp, QStringLiteral("Player"));
        EXPECT_TRUE(gif.isOnStack);
        // GIF frame delays are whole hundredths of a second, so the length may be off by a little
        // over one of them.
        EXPECT_NEAR(gif.duration.value_or(0), 2.0, 0.011);
        EXPECT_EQ(readFile(store->files().originalMovie(gif.id)), readFile(store->files().fileURL(source)))
            << "a copy of the movie";
        EXPECT_EQ(*store->item(source.id), source) << "the video stays as it was";
        EXPECT_EQ(TrimDocument::decoded(readFile(store->files().editDocument(gif.id))),
                  TrimDocument::wholeGif(10, c.gifWidth, c.scale));
        EXPECT_TRUE(store->canTrim(gif));
    }
}

TEST_F(ItemActionsVideoTest, TwoGifsInOneSecondGetAFileEachAndAFailureLeavesNone)
{
    const CaptureItem source = video(1);
    actions->makeGIF(source.id);
    // Requested without waiting for the first, so both jobs want a name at the same moment and
    // must not end up sharing a file.
    actions->makeGIF(source.id);
    ASSERT_TRUE(waitUntil([&] { return gifs().size() == 2; }, 20000));
    EXPECT_NE(gifs()[0].fileName, gifs()[1].fileName);

    // A file that is no movie: the failure toast, and no name left taken.
    const CaptureItem broken = appendFile("broken.mp4", "not a movie");
    // Taken after broken.mp4 was added, so that file is in both listings. Hidden files are
    // included to catch leftovers that an ordinary listing would miss.
    const QStringList entries = QDir(captures()).entryList(QDir::Files | QDir::Hidden);
    toasts.clear();
    actions->makeGIF(broken.id);
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }, 20000));
    EXPECT_EQ(toasts.last(), QString::fromUtf8("GIF를 만들지 못했습니다: 동영상을 읽지 못했습니다"));
    EXPECT_EQ(gifs().size(), 2);
    EXPECT_EQ(QDir(captures()).entryList(QDir::Files | QDir::Hidden), entries);
}

TEST_F(ItemActionsVideoTest, TrimNeedsAVideoOrAGifWithItsMovie)
{
    const CaptureItem movie = appendFile("clip.mp4", "movie");
    const CaptureItem loose = appendFile("loose.gif", "GIF89a");
    const CaptureItem kept = appendFile("kept.gif", "GIF89a");
    // This file is all that sets kept apart from loose. Its contents are no movie, so being there
    // is enough for trimming to be offered.
    writeFile(store->files().originalMovie(kept.id), "source movie");
    const CaptureItem picture = appendFile("shot.png", "png");

    for (const CaptureItem& item : {movie, loose, kept, picture})
        actions->trim(item.id);
    // The picture appears in neither list: trimming it is ignored without a toast, while the GIF
    // lacking its movie gets an explanation.
    EXPECT_EQ(trimmed, (QList<QUuid>{movie.id, kept.id}));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8("원본 동영상이 없는 GIF는 다듬을 수 없습니다")});
}

// A quit waits for the GIFs being made and files them with their movie, without its event loop.
TEST_F(ItemActionsVideoTest, AQuitFilesTheGifBeingMadeWithItsMovie)
{
    const CaptureItem source = video(1);
    actions->makeGIF(source.id);
    // Takes the place of waitUntil: the GIF must be in the store as soon as drain returns true,
    // with no events processed by the test in between.
    ASSERT_TRUE(GifJobs::drain(std::chrono::seconds(20)));
    ASSERT_EQ(gifs().size(), 1);
    const CaptureItem gif = gifs().first();
    EXPECT_EQ(gif.originalScale, 1);
    EXPECT_TRUE(QFile::exists(store->files().originalMovie(gif.id)));
    EXPECT_TRUE(store->canTrim(gif));
}
