/*
 * Checks how thumbnail requests are queued, merged, reordered, cancelled and cached, with a gate
 * in place of the real decoder. The gate notes a path as soon as a worker enters it and then
 * blocks that worker, so gate.started() shows the order in which requests leave the queue. Tests
 * about queue order fill every worker first, queue their requests while nothing can run, and then
 * release decodes one by one or all together. The last test calls the real decoder directly,
 * without the gate.
 */
#include "app/history/HistoryRig.h"

#include "core/history/HistoryThumbnailSize.h"
#include "support/ImageFiles.h"

using namespace kivano;
using namespace kivano::test;

namespace {

class HistoryThumbnailsTest : public HistoryFixture {
protected:
    // Four decodes that hold every worker until let go.
    QList<CaptureItem> occupyWorkers()
    {
        // Each blocker takes one worker and stays in the gate, so whatever is requested afterwards
        // remains queued. The wait matters: a blocker that had not started yet would still be in
        // the queue and could mix with the requests under test.
        QList<CaptureItem> blockers = addShots(HistoryThumbnails::kWorkers);
        for (const CaptureItem& item : blockers)
            thumbnails->load(item, ThumbnailRequests::high, nullptr);
        EXPECT_TRUE(waitUntil([this] { return gate.started().size() == HistoryThumbnails::kWorkers; }));
        return blockers;
    }
    QString path(const CaptureItem& item) const { return store->files().fileURL(item); }
    // Lets one decode finish and waits for the next one to start.
    QString nextStarted()
    {
        // The count is read before the release, since the next decode may start at once. With four
        // blockers running, before is 4 and the newly started path is the entry at index 4. If
        // nothing starts in time, value() gives an empty string instead of reading past the end.
        // Every worker has to be busy beforehand, or a start could come from a free worker rather
        // than from the release.
        const qsizetype before = gate.started().size();
        gate.allow(1);
        EXPECT_TRUE(waitUntil([&] { return gate.started().size() > before; }));
        return gate.started().value(before);
    }
};

} // namespace

TEST_F(HistoryThumbnailsTest, TwoCellsAndAPrefetchShareOneDecodeAndAreAnsweredInOrder)
{
    const CaptureItem item = addShot();
    QStringList answered;
    thumbnails->prefetch({item});
    // The prefetch may already be in a worker by now, but the gate keeps it from finishing, so
    // both loads still find a decode to join.
    thumbnails->load(item, ThumbnailRequests::high, [&](const QImage& image) { answered << (image.isNull() ? "none" : "first"); });
    thumbnails->load(item, ThumbnailRequests::high, [&](const QImage&) { answered << "second"; });
    gate.open();

    ASSERT_TRUE(waitUntil([&] { return answered.size() == 2; }));
    EXPECT_EQ(answered, (QStringList{"first", "second"}));
    EXPECT_EQ(gate.started(), QStringList{path(item)});
    EXPECT_TRUE(thumbnails->cached(item)) << "the picture is kept for the next cell";
}

TEST_F(HistoryThumbnailsTest, APrefetchCancelledBeforeItStartsIsNeverDecoded)
{
    const QList<CaptureItem> blockers = occupyWorkers();
    const CaptureItem dropped = addShot(QStringLiteral("dropped.png"));
    const CaptureItem wanted = addShot(QStringLiteral("wanted.png"));
    thumbnails->prefetch({dropped, wanted});
    int delivered = 0;
    // This load joins the prefetch of the same capture, so the cancel below withdraws the prefetch
    // but leaves a waiting cell behind.
    thumbnails->load(wanted, ThumbnailRequests::normal, [&](const QImage&) { ++delivered; });
    thumbnails->cancelPrefetch({dropped, wanted}); // a cell waits for the second: it stays
    gate.open();

    ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
    EXPECT_FALSE(gate.started().contains(path(dropped)));
    EXPECT_TRUE(gate.started().contains(path(wanted)));
}

TEST_F(HistoryThumbnailsTest, ACancelAfterTheDecodeStartedIsIgnored)
{
    const CaptureItem item = addShot();
    thumbnails->prefetch({item});
    // Without this wait the cancel could reach the request while it is still queued, which is the
    // case the previous test covers.
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 1; }));
    thumbnails->cancelPrefetch({item});
    int delivered = 0;
    thumbnails->load(item, ThumbnailRequests::high, [&](const QImage&) { ++delivered; });
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
    // The later load was answered by the decode already running; a second entry would mean the
    // cancel had detached it.
    EXPECT_EQ(gate.started().size(), 1);
}

TEST_F(HistoryThumbnailsTest, AReusedCellFallsBehindAndALaterCellRaisesItAgain)
{
    occupyWorkers();
    const CaptureItem reused = addShot(QStringLiteral("reused.png"));
    const CaptureItem prefetched = addShot(QStringLiteral("prefetched.png"));
    const CaptureItem other = addShot(QStringLiteral("other.png"));
    thumbnails->load(reused, ThumbnailRequests::high, nullptr);
    thumbnails->prefetch({prefetched});
    // Puts the reused capture behind the prefetch although it was requested earlier and at high
    // priority. The expected order is therefore prefetched, reused once it is loaded again, and
    // then other.
    thumbnails->deprioritize(reused);
    thumbnails->prefetch({other});

    EXPECT_EQ(nextStarted(), path(prefetched));
    thumbnails->load(reused, ThumbnailRequests::high, nullptr);
    EXPECT_EQ(nextStarted(), path(reused)) << "raised above the prefetch asked for before it";
    EXPECT_EQ(nextStarted(), path(other));
}

TEST_F(HistoryThumbnailsTest, NeverMoreThanFourDecodesAtOnce)
{
    const QList<CaptureItem> items = addShots(10);
    int delivered = 0;
    for (const CaptureItem& item : items)
        thumbnails->load(item, ThumbnailRequests::high, [&](const QImage&) { ++delivered; });
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 4; }));
    // Gives a fifth decode a chance to start while the first four are held, so the count below is
    // not merely an early reading.
    QCoreApplication::processEvents();
    EXPECT_EQ(gate.started().size(), 4);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return delivered == 10; }));
    // The peak also covers the time after the gate opened, when the six remaining decodes
    // followed.
    EXPECT_EQ(gate.mostAtOnce(), 4);
}

TEST_F(HistoryThumbnailsTest, AnUnreadablePictureIsNotCachedAndIsTriedAgain)
{
    const CaptureItem item = addShot();
    gate.makeUnreadable(path(item));
    gate.open();
    // Three states are needed: no answer yet, answered without a picture, and answered with one. A
    // plain bool could not tell the first two apart.
    std::optional<bool> gotPicture;
    thumbnails->load(item, ThumbnailRequests::high, [&](const QImage& image) { gotPicture = !image.isNull(); });
    ASSERT_TRUE(waitUntil([&] { return gotPicture.has_value(); }));
    EXPECT_FALSE(*gotPicture);
    EXPECT_FALSE(thumbnails->isCached(thumbnails->key(item)));

    gotPicture.reset();
    thumbnails->load(item, ThumbnailRequests::high, [&](const QImage& image) { gotPicture = !image.isNull(); });
    ASSERT_TRUE(waitUntil([&] { return gotPicture.has_value(); }));
    // The second load reached the decoder again, so the failure was not remembered as a result.
    EXPECT_EQ(gate.started().size(), 2);
}

TEST_F(HistoryThumbnailsTest, AScreenOfAnotherScaleGetsADecodeOfItsOwn)
{
    gate.open();
    CaptureItem item = appendFile(QStringLiteral("big.png"), encoded(solidImage({16, 10}), "png"), [](CaptureItem& made) {
        // The file holds just 16 by 10 pixels, but the gate never reads it; the requested size
        // follows these recorded dimensions.
        made.pixelWidth = 2880;
        made.pixelHeight = 1800;
        made.revision = 3;
    });
    int delivered = 0;
    scale = 1.0;
    thumbnails->load(item, ThumbnailRequests::high, [&](const QImage&) { ++delivered; });
    ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
    scale = 1.5;
    EXPECT_FALSE(thumbnails->cached(item)) << "the smaller picture does not answer for the larger screen";
    thumbnails->load(item, ThumbnailRequests::high, [&](const QImage&) { ++delivered; });
    ASSERT_TRUE(waitUntil([&] { return delivered == 2; }));
    // The size asked for grows with the screen scale: 205 at 1.0 and 308 at 1.5.
    EXPECT_EQ(gate.sizes(), (QList<int>{205, 308}));

    scale = 2;
    // The key joins the id, the revision 3 and the size 410 for scale 2, so a change of revision
    // or scale leads to a different cache entry.
    EXPECT_EQ(thumbnails->key(item), item.idText() + QStringLiteral("-3@410"));
}

TEST_F(HistoryThumbnailsTest, VideosShowTheirPosterAndTextTheStoresDrawing)
{
    gate.open();
    const CaptureItem video = appendFile(QStringLiteral("clip.mp4"), "not a movie");
    const CaptureItem text = addPasted(QStringLiteral("hello"));
    int delivered = 0;
    thumbnails->load(video, ThumbnailRequests::high, [&](const QImage&) { ++delivered; });
    ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
    // The decoder is given the path of the poster, not of the movie, and the gate answers without
    // a poster having to exist on disk.
    EXPECT_EQ(gate.started(), QStringList{store->files().postersDirectory() + "/" + video.idText() + ".png"});
    // No load comes first: text is answered directly from cached(), without passing through the
    // gate.
    const auto drawn = thumbnails->cached(text);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(drawn->isNull());
}

TEST(HistoryThumbnailDecoding, ATallPictureIsReducedWhileItIsRead)
{
    TempHome home;
    const QString path = home.path() + "/tall.png";
    ASSERT_TRUE(writeFile(path, encoded(solidImage({300, 12000}), "png")));
    const QImage thumbnail = HistoryThumbnails::decodeFile(path, 410);
    // The limit applies to the longer side: 12000 becomes 410, and 300 shrinks by the same factor
    // to 10.25, which ends as 10.
    EXPECT_EQ(thumbnail.size(), QSize(10, 410));
    EXPECT_TRUE(HistoryThumbnails::decodeFile(home.path() + "/missing.png", 410).isNull());
}
