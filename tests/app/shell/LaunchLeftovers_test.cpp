#include "app/shell/LaunchLeftovers.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(LaunchLeftovers, HalfWrittenSettingsAndRecognitionPicturesGoAndNothingElse)
{
    TempHome home;
    const QString config = home.configHome();
    const QString runtime = home.runtimeDir() + "/kivano";
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/kivano";
    for (const QString& folder : {config, runtime, cache})
        QDir().mkpath(folder);
    writeFile(config + "/.kivano-part-1A2B", "cut short");
    writeFile(config + "/ai.tamberlin.kivano.json", "{}");
    writeFile(config + "/.other-part-1", "someone else's");
    for (const QString& folder : {runtime, cache}) {
        writeFile(folder + "/kivano-ocr-0F.png", "picture");
        writeFile(folder + "/instance.sock", "kept");
    }

    CaptureStore::removeTemporaryEntries(LaunchLeftovers::places());

    EXPECT_EQ(entries(config), (QStringList{".other-part-1", "ai.tamberlin.kivano.json"}));
    EXPECT_EQ(entries(runtime), QStringList{"instance.sock"});
    EXPECT_EQ(entries(cache), QStringList{"instance.sock"});
}
