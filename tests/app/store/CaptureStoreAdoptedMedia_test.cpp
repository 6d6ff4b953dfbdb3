#include "StoreFixture.h"

#include "platform/media/GIFMaker.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MovieReader.h"
#include "support/MovieFixtures.h"

using namespace kivano;
using namespace kivano::test;

// Movies and GIFs left in the captures folder by a delivery that did not end come back at launch.
class CaptureStoreAdoptedMedia : public StoreFixture {
protected:
    QStringList posterEntries() const { return QDir(store->files().postersDirectory()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(CaptureStoreAdoptedMedia, MoviesWhoseFirstFrameReadsAndGifsComeBackClosedWithTheirDuration)
{
    ASSERT_TRUE(writeRecording(capturePath("Kivano 2026-03-05 at 10.00.00.mp4"), 1));
    ASSERT_TRUE(GIFMaker::make({capturePath("Kivano 2026-03-05 at 10.00.00.mp4"), capturePath("made.gif"), 10, 0}));
    writeFile(capturePath("cut short.mp4"), readFile(capturePath("Kivano 2026-03-05 at 10.00.00.mp4")).left(32));
    writeFile(capturePath("held.mp4"), "");

    store->intake().adoptUnindexedCaptures(media, {"held.mp4"});

    ASSERT_EQ(store->items().size(), 2);
    const CaptureItem movie = store->items().first();
    const CaptureItem gif = store->items().last();
    EXPECT_EQ(movie.fileName, "Kivano 2026-03-05 at 10.00.00.mp4");
    EXPECT_EQ(std::pair(movie.pixelWidth, movie.pixelHeight), std::pair(qint64(320), qint64(240)));
    EXPECT_NEAR(movie.duration.value_or(0), 1.0, 0.05);
    EXPECT_FALSE(movie.isOnStack);
    EXPECT_EQ(movie.closedAt, Date::fromDateTime(clock));
    EXPECT_TRUE(QFile::exists(store->files().poster(movie.id)));
    EXPECT_TRUE(store->thumbnail(movie)) << "from the poster made of its first frame";
    EXPECT_EQ(gif.fileName, "made.gif");
    EXPECT_NEAR(gif.duration.value_or(0), 1.0, 0.05);
    EXPECT_FALSE(gif.isOnStack);

    QStringList left = captureEntries();
    left.sort();
    EXPECT_EQ(left, (QStringList{"Kivano 2026-03-05 at 10.00.00.mp4", "cut short.mp4", "held.mp4", "made.gif"}))
        << "a file that does not read as a movie is left alone, and a held name kept";
}

// A launch cut off after the poster was written and before the index was saved: the next one
// writes that poster again instead of a second one for a new record.
TEST_F(CaptureStoreAdoptedMedia, AMovieAdoptedAgainAfterALaunchThatSavedNothingKeepsOnePoster)
{
    ASSERT_TRUE(writeRecording(capturePath("movie.mp4"), 1));
    ASSERT_TRUE(store->save());
    const QByteArray unadopted = indexBytes();
    store->intake().adoptUnindexedCaptures(media);
    ASSERT_EQ(posterEntries().size(), 1);
    writeFile(root + "/index.json", unadopted);

    store = makeStore();
    store->intake().adoptUnindexedCaptures(media);
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(posterEntries(), QStringList{store->items().first().idText() + ".png"});
}

// A movie adopted, trimmed into a GIF, and left behind by a launch that ended before removing it:
// adopted again, it gets a record of its own beside the GIF's.
TEST_F(CaptureStoreAdoptedMedia, AMovieAdoptedAgainBesideItsOwnTrimmedRecordGetsAnotherId)
{
    ASSERT_TRUE(writeRecording(capturePath("movie.mp4"), 1));
    const QByteArray movie = readFile(capturePath("movie.mp4"));
    store->intake().adoptUnindexedCaptures(media);
    ASSERT_EQ(store->items().size(), 1);
    const CaptureItem first = store->items().first();
    writeFile(capturePath(".trim-1.gif"), "trimmed GIF");
    ASSERT_FALSE(store->replaceMedia(first.id, capturePath(".trim-1.gif"), TrimDocument{}, {320, 240}, 1, 1, std::nullopt));
    writeFile(capturePath("movie.mp4"), movie);

    store = makeStore();
    store->intake().adoptUnindexedCaptures(media);
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items().first().fileName, "movie.gif");
    EXPECT_EQ(store->items().last().fileName, "movie.mp4");
    EXPECT_NE(store->items().last().id, first.id);
}

// A movie whose frames do not decode: it is listed without a poster at the first launch, so the
// next one finds it in the index instead of probing it again.
TEST_F(CaptureStoreAdoptedMedia, AMovieWhoseFirstFrameDoesNotReadIsListedWithoutAPoster)
{
    ASSERT_TRUE(writeRecording(capturePath("no picture.mp4"), 1));
    QByteArray movie = readFile(capturePath("no picture.mp4"));
    for (qsizetype box = movie.indexOf("mdat"); box >= 4; box = movie.indexOf("mdat", box + 4)) {
        const QByteArray size = movie.mid(box - 4, 4);
        const qsizetype length = qsizetype(quint8(size[0])) << 24 | qsizetype(quint8(size[1])) << 16
            | qsizetype(quint8(size[2])) << 8 | qsizetype(quint8(size[3]));
        movie.replace(box + 4, length - 8, QByteArray(length - 8, '\0'));
    }
    writeFile(capturePath("no picture.mp4"), movie);
    ASSERT_TRUE(MovieReader::probe(capturePath("no picture.mp4")));
    ASSERT_TRUE(MediaInfo::posterFrame(capturePath("no picture.mp4")).isNull()) << "the fixture's frames still read";

    store->intake().adoptUnindexedCaptures(media);
    ASSERT_EQ(store->items().size(), 1);
    const CaptureItem item = store->items().first();
    EXPECT_EQ(item.fileName, "no picture.mp4");
    EXPECT_EQ(std::pair(item.pixelWidth, item.pixelHeight), std::pair(qint64(320), qint64(240)));
    EXPECT_TRUE(posterEntries().isEmpty());

    store = makeStore();
    ASSERT_EQ(store->items().size(), 1) << "read from the index";
    EXPECT_EQ(store->items().first().id, item.id);
}
