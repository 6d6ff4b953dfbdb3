/*
 * Checks how long a wallpaper answer is kept and where it comes from. The fixture's environment
 * hands the provider a clock, a root picture and a picture file that read the fixture's members,
 * so a test steers a running provider by changing those members. ask() turns the callback into a
 * return value, and rootReads shows whether an answer came from the cache.
 */
#include "app/capture/WallpaperProvider.h"
#include "platform/screens/Screens.h"
#include "support/XSession.h"

#include <QImage>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>

using namespace kivano;

namespace {

class WallpaperProviderTest : public ::testing::Test {
protected:
    WallpaperProvider::Environment environment()
    {
        WallpaperProvider::Environment e;
        e.now = [this] { return clock; };
        e.rootPicture = [this](const QRect&) {
            ++rootReads;
            return rootImage;
        };
        e.configuredPictureFile = [this] { return file; };
        e.loadImage = [this](const QString& path) {
            loaded = path;
            return fileImage;
        };
        return e;
    }

    // The image the provider answers with, waiting for its answer.
    std::optional<QImage> ask(WallpaperProvider& provider)
    {
        std::optional<QImage> answer;
        provider.image(Screens::list().first(), [&](const QImage& image) { answer = image; });
        // The answer may come later than the call, so the wait has to end before the local it
        // writes to goes away.
        test::waitUntil([&] { return answer.has_value(); });
        return answer;
    }

    QDateTime clock = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
    std::atomic<int> rootReads = 0;
    QImage rootImage = QImage(8, 8, QImage::Format_RGB32);
    QImage fileImage = QImage(4, 4, QImage::Format_RGB32);
    std::optional<QString> file;
    QString loaded;
};

} // namespace

TEST_F(WallpaperProviderTest, KeptForSixtySeconds)
{
    rootImage.fill(Qt::red);
    WallpaperProvider provider(environment());
    EXPECT_EQ(ask(provider), rootImage);
    // 59 s is still inside the 60 s limit, so the old red picture is expected; one second more
    // reaches it and reads the blue one.
    clock = clock.addSecs(59);
    rootImage.fill(Qt::blue);
    EXPECT_EQ(ask(provider)->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(rootReads, 1);
    clock = clock.addSecs(1);
    EXPECT_EQ(ask(provider)->pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(rootReads, 2);
}

TEST_F(WallpaperProviderTest, FallsBackToTheConfiguredPictureAndCachesNoFailure)
{
    rootImage = QImage();
    fileImage.fill(Qt::green);
    file = QStringLiteral("/pictures/hills.jpg");
    WallpaperProvider provider(environment());
    EXPECT_EQ(ask(provider), fileImage);
    EXPECT_EQ(loaded, *file);

    WallpaperProvider empty(environment());
    // The lambda reads the member when called, so this reaches the provider already built.
    file.reset();
    EXPECT_TRUE(ask(empty)->isNull());
    EXPECT_EQ(rootReads, 2);
    EXPECT_TRUE(ask(empty)->isNull());
    EXPECT_EQ(rootReads, 3) << "a display without a wallpaper is asked again";
}
