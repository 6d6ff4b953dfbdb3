#include "RunningKivano.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

// A program whose module is missing or is not one says so in its log and ends with an error.
TEST(LaunchE2E, WithoutItsProgramModuleALaunchSaysSoAndFails)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    for (const bool moduleFilePresent : {false, true}) {
        SCOPED_TRACE(moduleFilePresent ? "a text file in the module's place" : "no module");
        TempHome home;
        QTemporaryDir folder;
        ASSERT_TRUE(QFile::copy(RunningKivano::program(), folder.filePath("kivano")));
        if (moduleFilePresent) {
            QFile text(folder.filePath("kivano-program.so"));
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("not a module");
        }
        RunningKivano kivano({}, folder.filePath("kivano"));
        ASSERT_TRUE(kivano.process().waitForFinished(10000));
        EXPECT_EQ(kivano.process().exitCode(), 1);
        EXPECT_TRUE(kivano.log().contains("program module could not be loaded")) << kivano.log().toStdString();
    }
}
