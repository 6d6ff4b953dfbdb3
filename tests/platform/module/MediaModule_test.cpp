#include "platform/module/MediaFunctions.h"
#include "platform/module/MediaModule.h"
#include "support/ImageFiles.h"
#include "support/MovieFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// The module as the build lays it out, beside the program.
const QString kModuleFolder = QStringLiteral(KIVANO_TEST_BINARY_DIR "/app");
// Modules of other builds, and a program that loads the module as the program does.
const QString kTestModules = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/modules");

// A shared library of the system this process has loaded, which is no module of ours.
QString loadedSystemLibrary()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    maps.open(QIODevice::ReadOnly);
    const auto match = QRegularExpression(QStringLiteral(R"((/\S+/libz\.so[.\d]*))")).match(QString::fromLocal8Bit(maps.readAll()));
    return match.captured(1);
}

} // namespace

// Whatever is loaded runs as the program: a file of the module's name is loaded from beside the
// program or from its library folder, never from the current folder or a folder the environment
// names to the dynamic loader.
TEST(MediaModule, IsLoadedFromBesideTheProgramOrItsLibraryFolderOnly)
{
    const struct {
        const char* label;
        QString folder; // where the module file lies, under the test's folder
        bool loaded;
    } cases[] = {
        {"beside the program", "app/bin", true},
        {"in the program's library folder", "app/lib/kivano", true},
        {"in the current folder", "work", false},
        {"in the loader's library path", "libraries", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        for (const char* folder : {"app/bin", "app/lib/kivano", "work", "libraries"})
            ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        const QString program = home.path() + "/app/bin/kivano-media-module-user";
        ASSERT_TRUE(QFile::copy(kTestModules + "/kivano-media-module-user", program));
        const QString module = QDir::cleanPath(home.path() + "/" + c.folder + "/" + MediaModule::fileName);
        ASSERT_TRUE(QFile::copy(kTestModules + "/media-module-other-identity.so", module));

        QProcess user;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_LIBRARY_PATH", home.path() + "/libraries");
        user.setProcessEnvironment(environment);
        user.setWorkingDirectory(home.path() + "/work");
        user.start(program, {});
        ASSERT_TRUE(user.waitForFinished(30000));
        const QList<QByteArray> mapped = user.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(mapped.last(), "checked");
        EXPECT_EQ(mapped.contains(QFile::encodeName(module)), c.loaded) << mapped.join(", ").toStdString();
        EXPECT_EQ(mapped.size(), c.loaded ? 2 : 1) << mapped.join(", ").toStdString();
    }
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

// A file that is no module of this build is refused with the reason, and the process goes on: a
// module cut short is not mapped (its missing pages would fault), a FIFO is not waited on.
TEST(MediaModule, TakesNoFileButItsOwnModule)
{
    TempHome home;
    const QString text = home.path() + "/kivano-media.so";
    ASSERT_TRUE(writeFile(text, "not a library"));
    const QString cut = home.path() + "/cut-short.so";
    const QByteArray whole = readFile(MediaModule::candidates(kModuleFolder).first());
    // Cut inside its code, well short of what its segments map.
    ASSERT_TRUE(writeFile(cut, whole.first(64 * 1024)));
    const QString fifo = home.path() + "/fifo.so";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const char* const otherBuild = "is not a media module of this build";
    const struct {
        QString path;
        QString error;
    } cases[] = {
        {text, "is not a shared object"},
        {home.path() + "/missing.so", "No such file"},
        {home.path(), "is not a regular file"},
        {cut, "is cut short"},
        {fifo, "is not a regular file"},
        {loadedSystemLibrary(), otherBuild},
        {kTestModules + "/media-module-no-identity.so", otherBuild},
        {kTestModules + "/media-module-other-identity.so", otherBuild},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_FALSE(c.path.isEmpty());
        QString error;
        EXPECT_EQ(MediaModule::load(c.path, &error), nullptr);
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
}

// A worker the quit stopped waiting for (a GIF still being made) may call the media calls while
// the process runs its exit: they still answer, through the module or as the unavailable calls.
TEST(MediaModule, TheMediaCallsStillAnswerAWorkerAsTheProcessExits)
{
    const struct {
        const char* label;
        bool module; // a module lies beside the program
        const char* answers;
    } cases[] = {
        {"through the module", true, "at exit, reads movies: 1, copied: 0"},
        {"without it", false, "at exit, reads movies: 0, copied: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        const QString program = home.path() + "/kivano-media-calls-at-exit";
        ASSERT_TRUE(QFile::copy(kTestModules + "/kivano-media-calls-at-exit", program));
        if (c.module) {
            ASSERT_TRUE(QFile::copy(MediaModule::candidates(kModuleFolder).first(),
                                    home.path() + "/" + MediaModule::fileName));
        }
        QProcess worker;
        worker.start(program, {});
        ASSERT_TRUE(worker.waitForFinished(30000));
        const QByteArray output = worker.readAllStandardOutput();
        EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit) << worker.readAllStandardError().toStdString();
        EXPECT_EQ(worker.exitCode(), 0);
        EXPECT_TRUE(output.contains(c.answers)) << output.toStdString();
        EXPECT_TRUE(output.trimmed().endsWith("answered")) << output.toStdString();
    }
}
