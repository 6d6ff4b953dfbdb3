#include "StoreFixture.h"

#include "platform/media/GIFMaker.h"
#include "support/MovieFixtures.h"

using namespace kivano;
using namespace kivano::test;

// Movies and GIFs left in the captures folder by a delivery that did not end come back at launch.
class CaptureStoreAdoptedMedia : public StoreFixture {};

TEST_F(CaptureStoreAdoptedMedia, MoviesWhoseFirstFrameReadsAndGifsComeBackClosedWithTheirDuration)
{
    ASSERT_TRUE(writeRecording(capturePath("Kivano 2026-03-05 at 10.00.00.mp4"), 1));
    ASSERT_TRUE(GIFMaker::make({capturePath("Kivano 2026-03-05 at 10.00.00.mp4"), capturePath("made.gif"), 10, 0}));
    writeFile(capturePath("cut short.mp4"), readFile(capturePath("Kivano 2026-03-05 at 10.00.00.mp4")).left(600));
    writeFile(capturePath("held.mp4"), "");

    store->adoptUnindexedCaptures({"held.mp4"});

    ASSERT_EQ(store->items().size(), 2);
    const CaptureItem movie = store->items().first();
    const CaptureItem gif = store->items().last();
    EXPECT_EQ(movie.fileName, "Kivano 2026-03-05 at 10.00.00.mp4");
    EXPECT_EQ(std::pair(movie.pixelWidth, movie.pixelHeight), std::pair(qint64(320), qint64(240)));
    EXPECT_NEAR(movie.duration.value_or(0), 1.0, 0.05);
    EXPECT_FALSE(movie.isOnStack);
    EXPECT_EQ(movie.closedAt, Date::fromDateTime(clock));
    EXPECT_TRUE(QFile::exists(store->sidecarURL(store->postersDirectory(), movie, "png")));
    EXPECT_TRUE(store->thumbnail(movie)) << "from the poster made of its first frame";
    EXPECT_EQ(gif.fileName, "made.gif");
    EXPECT_NEAR(gif.duration.value_or(0), 1.0, 0.05);
    EXPECT_FALSE(gif.isOnStack);

    QStringList left = captureEntries();
    left.sort();
    EXPECT_EQ(left, (QStringList{"Kivano 2026-03-05 at 10.00.00.mp4", "cut short.mp4", "held.mp4", "made.gif"}))
        << "a movie that does not read is left alone, and a held name kept";
}
