#include "RunningKivano.h"
#include "support/ImageFiles.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// The libraries of the OCR, vision and media code and of the movie player, of the HEIF codec with
// the codecs it pulls in, and of the shutter sound. (The OpenMP runtime is not among them: Qt's own
// hashing library brings it into every Qt program.)
const QRegularExpression kMediaLibrary(QStringLiteral(
    R"(/(libtesseract|libopencv_\w+|libav(codec|format|util|filter|device)|libsw(scale|resample)|libQt6Multimedia)"
    R"(|libheif|libde265|libx265|libaom|libdav1d|libcanberra)[.-])"));

QStringList mediaLibraries(const QByteArray& maps)
{
    QSet<QString> found;
    for (auto match = kMediaLibrary.globalMatch(QString::fromLocal8Bit(maps)); match.hasNext();)
        found.insert(match.next().captured(1));
    return found.values();
}

// The libraries the dynamic loader reports loading, from the output of a run under LD_DEBUG=files.
QSet<QString> loadedLibraries(const QByteArray& loaderOutput)
{
    QSet<QString> found;
    static const QRegularExpression file(QStringLiteral(R"(file=(\S+) \[)"));
    for (auto match = file.globalMatch(QString::fromLocal8Bit(loaderOutput)); match.hasNext();)
        found.insert(match.next().captured(1));
    return found;
}

} // namespace

// The launch maps what the tray, the hot keys and the store need; the media code waits for its
// first use.
TEST(LaunchE2E, AnIdleProgramHasNoneOfTheMediaLibrariesMapped)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch()) << kivano.log().toStdString();
    ASSERT_TRUE(kivano.waitForLog("launch:")) << kivano.log().toStdString();
    const QByteArray maps = memoryMap(kivano.pid());
    ASSERT_TRUE(maps.contains("/libQt6Core")) << "the map was read";
    EXPECT_EQ(mediaLibraries(maps), QStringList());
}

// Without a store of the desktop's screenshot shortcuts the launch says once, as an error, what is
// missing, in the desktop's terms.
TEST(LaunchE2E, WithoutAShortcutStoreTheLogSaysSoOnce)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home;
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("KIVANO_SYSTEM_SHORTCUTS_FILE"));
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch()) << kivano.log().toStdString();
    ASSERT_TRUE(kivano.waitForLog("launch:")) << kivano.log().toStdString();
    const QByteArray log = kivano.log();
    EXPECT_EQ(log.count("desktop screenshot shortcuts: no shortcut store (KIVANO_SYSTEM_SHORTCUTS_FILE unset)\n"), 1)
        << log.toStdString();
    EXPECT_FALSE(log.contains("macOS")) << log.toStdString();
}

// A second launch that hands a file to the running copy loads Qt Core and the C++ runtime only:
// the program proper, with the GUI, the X and the network libraries, stays unloaded.
TEST(LaunchE2E, ASecondLaunchThatHandsOverLoadsNoneOfTheProgramsLibraries)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch()) << kivano.log().toStdString();
    const QString image = QDir::home().filePath("handed.png");
    QImage(32, 32, QImage::Format_RGB32).save(image);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_DEBUG", "files");
    second.setProcessEnvironment(environment);
    second.start(RunningKivano::program(), {"--", image});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    const QSet<QString> loaded = loadedLibraries(second.readAllStandardError());
    ASSERT_TRUE(loaded.contains("libQt6Core.so.6")) << "the loader's report was read";
    for (const QString& library : loaded)
        EXPECT_FALSE(library.contains(QRegularExpression("libQt6(Gui|Widgets|Network|DBus|Svg)|libxcb|kivano-program")))
            << library.toStdString();
    EXPECT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 1; })) << "the running copy took the file";
}

namespace {

// A copy of the program in a folder of its own, with `module` (when given) in its module's place.
struct ProgramCopy {
    QTemporaryDir folder;
    QString program() const { return folder.filePath("kivano"); }
    QString module() const { return folder.filePath("kivano-program.so"); }
};

} // namespace

// A program whose module is missing, damaged or of another build says so in its log and ends with
// an error: it neither crashes on a module cut short nor waits on a FIFO, and runs no module of
// another build of its version.
TEST(LaunchE2E, WithoutItsProgramModuleALaunchSaysSoAndFails)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    const QString modules = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/modules/");
    const QByteArray own = readFile(QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano-program.so"));
    ASSERT_FALSE(own.isEmpty());
    const struct {
        const char* label;
        std::function<bool(const QString& module)> place;
    } cases[] = {
        {"no module", [](const QString&) { return true; }},
        {"a text file", [](const QString& module) { return writeFile(module, "not a module"); }},
        {"the module cut short", [&](const QString& module) { return writeFile(module, own.first(3 * 1024 * 1024)); }},
        {"a module of this version without the build's identity",
         [&](const QString& module) { return QFile::copy(modules + "program-module-no-identity.so", module); }},
        {"a module of another build of this version",
         [&](const QString& module) { return QFile::copy(modules + "program-module-other-identity.so", module); }},
        {"a FIFO", [](const QString& module) { return ::mkfifo(QFile::encodeName(module).constData(), 0600) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        ProgramCopy copy;
        ASSERT_TRUE(QFile::copy(RunningKivano::program(), copy.program()));
        ASSERT_TRUE(c.place(copy.module()));
        RunningKivano kivano({}, copy.program());
        ASSERT_TRUE(kivano.process().waitForFinished(10000));
        EXPECT_EQ(kivano.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kivano.process().exitCode(), 1);
        EXPECT_TRUE(kivano.log().contains("program module could not be loaded")) << kivano.log().toStdString();
        EXPECT_FALSE(kivano.log().contains("another build ran")) << kivano.log().toStdString();
    }
}

// Loading the module may stall (a disk that stopped answering): SIGTERM still ends the launcher.
TEST(LaunchE2E, ALaunchStillLoadingItsModuleEndsOnSIGTERM)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home;
    ProgramCopy copy;
    ASSERT_TRUE(QFile::copy(RunningKivano::program(), copy.program()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/modules/stalling-module.so"), copy.module()));
    RunningKivano kivano({}, copy.program());
    ASSERT_TRUE(kivano.waitForLog("module loading stalled", 10000)) << kivano.log().toStdString();
    ::kill(pid_t(kivano.pid()), SIGTERM);
    EXPECT_TRUE(kivano.process().waitForFinished(5000)) << "the launcher ignored SIGTERM while loading";
    EXPECT_EQ(kivano.process().exitStatus(), QProcess::CrashExit);
}
