/*
 * Checks which files the clean-up at launch deletes. The test fills the settings, runtime and
 * cache folders with old and fresh files, passes LaunchLeftovers::places() to
 * CaptureIntake::removeTemporaryEntries and lists what is left. A file goes only if its name
 * matches and it is old enough; the cases vary one of the two at a time.
 */
#include "app/shell/LaunchLeftovers.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// Hidden is needed because the part files start with a dot; sorting by name gives the expected
// lists a fixed order.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file last changed an hour ago, as a crash before the launch leaves it.
void writeOldFile(const QString& path, const QByteArray& data)
{
    writeFile(path, data);
    // writeFile leaves the current time, so the date is set afterwards. setFileTime needs an open
    // file, and ReadWrite opens it without emptying it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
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
    writeOldFile(config + "/.kivano-part-1A2B", "cut short");
    writeOldFile(config + "/ai.tamberlin.kivano.json", "{}");
    writeOldFile(config + "/.other-part-1", "someone else's");
    // Another channel's copy is writing its settings right now.
    writeFile(config + "/.kivano-part-3C4D", "being written");
    for (const QString& folder : {runtime, cache}) {
        writeOldFile(folder + "/kivano-ocr-0F.png", "picture");
        writeOldFile(folder + "/instance.sock", "kept");
        // The name matches but the file is fresh, so it has to stay.
        writeFile(folder + "/kivano-ocr-1E.png", "being read");
    }

    CaptureIntake::removeTemporaryEntries(LaunchLeftovers::places());

    EXPECT_EQ(entries(config), (QStringList{".kivano-part-3C4D", ".other-part-1", "ai.tamberlin.kivano.json"}));
    EXPECT_EQ(entries(runtime), (QStringList{"instance.sock", "kivano-ocr-1E.png"}));
    EXPECT_EQ(entries(cache), (QStringList{"instance.sock", "kivano-ocr-1E.png"}));
}
