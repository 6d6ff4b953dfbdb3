/*
 * Exercises the kivano FileSystem queries against real files in a temporary folder that each test
 * makes for itself. Files, links and folders are set up first, then the results are compared:
 * status, exclusive creation, folder listings, file tails and free space. Failures come back as an
 * empty optional, an empty list or an error code, so the tests check those values as closely as
 * the successes.
 */
#include "platform/files/FileSystem.h"
#include "platform/files/FileFaults.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>


using namespace kivano;

namespace {

// Opening with WriteOnly truncates, so a second call on the same path replaces its contents. A
// failed ASSERT returns from this helper alone; the calling test goes on.
void write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

TEST(FileSystem, StatusFollowsALinkOnlyWhenAsked)
{
    QTemporaryDir dir;
    write(dir.filePath("a.png"), "12345");
    ASSERT_TRUE(QFile::link(dir.filePath("a.png"), dir.filePath("link.png")));

    const auto followed = FileSystem::status(dir.filePath("link.png"), true);
    ASSERT_TRUE(followed);
    EXPECT_TRUE(followed->isRegular);
    EXPECT_EQ(followed->size, 5);
    const auto itself = FileSystem::status(dir.filePath("link.png"), false);
    ASSERT_TRUE(itself);
    EXPECT_FALSE(itself->isRegular);
    EXPECT_FALSE(FileSystem::status(dir.filePath("missing"), true));
}

TEST(FileSystem, ATakenNameIsNeverCreatedOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Shot.png");
    ASSERT_TRUE(FileSystem::createExclusive(path));
    // Checked while the file is still as createExclusive left it: neither the group nor others may
    // read it.
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    write(path, "kept");
    const auto created = FileSystem::createExclusive(path);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), std::errc::file_exists);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept");
}

TEST(FileSystem, NamesLeadingNowhereAreListedOnlyAsSuch)
{
    QTemporaryDir dir;
    write(dir.filePath("a.png"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_TRUE(QFile::link(dir.filePath("a.png"), dir.filePath("good")));
    // The target need not exist for the link to be made, which gives the dangling case.
    ASSERT_TRUE(QFile::link(dir.filePath("gone.png"), dir.filePath("dangling")));

    EXPECT_EQ(FileSystem::existingNames(dir.path()), (QSet<QString>{".", "..", "a.png", "folder", "good"}));
    EXPECT_TRUE(FileSystem::existingNames(dir.filePath("missing")).isEmpty());

    // The whole listing holds them too, each marked whether it leads somewhere.
    QMap<QString, bool> listed;
    for (const FileSystem::FolderEntry& entry : FileSystem::folderEntries(dir.path()))
        listed.insert(entry.name, entry.leads);
    EXPECT_EQ(listed, (QMap<QString, bool>{
                          {".", true}, {"..", true}, {"a.png", true}, {"folder", true}, {"good", true}, {"dangling", false}}));
    EXPECT_TRUE(FileSystem::folderEntries(dir.filePath("missing")).isEmpty());
}

TEST(FileSystem, TheTailOfAFileShorterThanAskedIsNone)
{
    QTemporaryDir dir;
    write(dir.filePath("a"), "abcdef");
    EXPECT_EQ(FileSystem::readTail(dir.filePath("a"), 3), QByteArray("def"));
    // Seven bytes are asked of a six-byte file: the answer is nullopt, not the six bytes there
    // are.
    EXPECT_EQ(FileSystem::readTail(dir.filePath("a"), 7), std::nullopt);
    EXPECT_EQ(FileSystem::readTail(dir.path(), 1), std::nullopt);
}

TEST(FileSystem, FreeSpaceIsTheFileSystemsOwnFigureUnlessAFaultReportsAnother)
{
    QTemporaryDir folder;
    const auto free = FileSystem::freeBytes(folder.path());
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
    EXPECT_EQ(FileSystem::freeBytes(folder.path() + "/missing"), std::nullopt);
    // The fault holds until the end of the scope, so the real figure had to be read above.
    const FileFaults::Injected full({FileFaults::Step::freeSpace, 12});
    EXPECT_EQ(FileSystem::freeBytes(folder.path()), 12);
}
