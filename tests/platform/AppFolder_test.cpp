/*
 * Checks two AppFolder calls against tables of cases: how a folder's path is classed as temporary
 * or elsewhere, and what its information file yields. The first test passes paths alone, under a
 * runtime folder set in the environment. The second writes a file into a temporary home and reads
 * it back.
 */
#include "platform/bundle/AppFolder.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(AppFolder, PlacementOfAFolderThatDoesNotLastIsTemporary)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // A fixed value lets the /run/user/4242 case match whichever session runs the test.
    qputenv("XDG_RUNTIME_DIR", QByteArray("/run/user/4242"));
    const struct {
        const char* folder;
        InstallPlacement placement;
    } cases[] = {
        {"/tmp/unpacked/Kivano", InstallPlacement::temporary},
        {"/var/tmp/Kivano", InstallPlacement::temporary},
        {"/run/user/4242/Kivano", InstallPlacement::temporary},
        {"/opt/Kivano", InstallPlacement::elsewhere},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppFolder::placement(QString::fromLatin1(c.folder)), c.placement) << c.folder;
    qputenv("XDG_RUNTIME_DIR", runtime);
}

// Another copy's information file is read as it lies on the disk: anything but a JSON object
// within the size allowed reads as empty.
TEST(AppFolder, ReadsAnInformationFileOnlyWhenItIsAnObjectWithinItsSize)
{
    const QByteArray object = R"({"CFBundleIdentifier": "app.kivano", "CFBundleVersion": "42"})";
    // Spaces after a JSON object are legal, so the padding changes the size alone: filled to
    // kMaxInfoBytes the file still reads, one byte more and it does not. The first 20 bytes end
    // inside the first key, before its closing quote.
    const struct {
        const char* label;
        QByteArray text; // none: no file
        bool read;
    } cases[] = {
        {"an object", object, true},
        {"an object at the largest size", object + QByteArray(AppFolder::kMaxInfoBytes - object.size(), ' '), true},
        {"missing", {}, false},
        {"an array", "[1, 2]", false},
        {"cut short", object.first(20), false},
        {"too large", object + QByteArray(AppFolder::kMaxInfoBytes - object.size() + 1, ' '), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TempHome home;
        const QString folder = home.path() + "/Kivano";
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!c.text.isNull()) {
            ASSERT_TRUE(test::writeFile(folder + "/" + AppFolder::infoFileName, c.text));
        }
        const QJsonObject info = AppFolder::readInfo(folder);
        EXPECT_EQ(info.value("CFBundleVersion").toString(), c.read ? "42" : "");
        // Both keys or none: an absent version reads as an empty string above, so the count shows
        // the object itself is empty.
        EXPECT_EQ(info.size(), c.read ? 2 : 0);
    }
}

} // namespace
} // namespace kivano
