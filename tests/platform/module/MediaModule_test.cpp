#include "platform/module/MediaFunctions.h"
#include "platform/module/MediaModule.h"
#include "support/ImageFiles.h"
#include "support/MovieFixtures.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// The module as the build lays it out, beside the program.
const QString kModuleFolder = QStringLiteral(KIVANO_TEST_BINARY_DIR "/app");

// A shared library of the system this process has loaded, which is no module of ours.
QString loadedSystemLibrary()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    maps.open(QIODevice::ReadOnly);
    const auto match = QRegularExpression(QStringLiteral(R"((/\S+/libz\.so[.\d]*))")).match(QString::fromLocal8Bit(maps.readAll()));
    return match.captured(1);
}

} // namespace

TEST(MediaModule, IsLookedForBesideTheProgramAndInItsLibraryFolderOnly)
{
    EXPECT_EQ(MediaModule::candidates(QStringLiteral("/opt/kivano/bin")),
              (QStringList{"/opt/kivano/bin/kivano-media.so", "/opt/kivano/lib/kivano/kivano-media.so"}));
    EXPECT_TRUE(QFileInfo::exists(MediaModule::candidates(kModuleFolder).first())) << "where the build puts it";
}

// The movie code runs in the module, its objects used through their virtual functions.
TEST(MediaModule, ReadsAMovieThroughTheModule)
{
    QString error;
    const MediaFunctions* media = MediaModule::load(MediaModule::candidates(kModuleFolder).first(), &error);
    ASSERT_NE(media, nullptr) << error.toStdString();
    TempHome home;
    const QString movie = home.path() + "/movie.mp4";
    MovieSpec spec;
    spec.frames = colourRun(spec.size, 10, 0, 0.1);
    ASSERT_TRUE(writeMovie(movie, spec));

    const std::optional<MovieReader::Info> info = media->probeMovie(movie);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->count(MovieReader::Track::Kind::video), 1);
    const QImage poster = media->posterFrame(movie);
    ASSERT_EQ(poster.size(), spec.size);
    EXPECT_LE(colourDistance(poster.pixel(32, 24), spec.frames.first().image.pixel(32, 24)), 12);
    const std::unique_ptr<FrameSampler> sampler = media->openFrameSampler(movie, 0);
    ASSERT_NE(sampler, nullptr);
    const std::optional<QImage> last = sampler->frameAt(0.95);
    ASSERT_TRUE(last.has_value());
    EXPECT_LE(colourDistance(last->pixel(32, 24), spec.frames.last().image.pixel(32, 24)), 12);
    EXPECT_EQ(media->probeMovie(home.path() + "/missing.mp4"), std::nullopt);
}

TEST(MediaModule, TakesNoFileButItsOwnModule)
{
    TempHome home;
    const QString text = home.path() + "/kivano-media.so";
    ASSERT_TRUE(writeFile(text, "not a library"));
    const struct {
        QString path;
        QString error;
    } cases[] = {
        {text, QString()},
        {home.path() + "/missing.so", QString()},
        {loadedSystemLibrary(), QStringLiteral("is not a media module of this build")},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.path.isEmpty());
        QString error;
        EXPECT_EQ(MediaModule::load(c.path, &error), nullptr) << c.path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << c.path.toStdString();
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
}
