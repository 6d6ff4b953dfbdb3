#include "RunningKivano.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QRegularExpression>
#include <QSet>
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
