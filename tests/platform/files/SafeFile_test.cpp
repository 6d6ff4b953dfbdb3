/*
 * Tests the file operations that must not lose or expose user data: atomic writes, moves that
 * refuse a taken name, moving a file aside, and folders with fixed permissions. Each test that
 * touches the disk builds a TempHome first and works below it. Results are read back through plain
 * Qt and stat calls, not through the code under test, and injected faults show what is left on
 * disk when a step fails.
 */
#include "platform/files/FileFaults.h"
#include "platform/files/PrivateTemp.h"
#include "platform/files/SafeFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace SafeFile = kivano::SafeFile;

namespace {

// An unreadable file and an empty one both give an empty array, so the tests compare against text
// that is not empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Follows links and returns the permission bits, including set-id and sticky, without the file
// type. A failed stat gives 0, which matches none of the modes expected below.
unsigned mode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(SafeFile, PlainFileNames)
{
    // A plain name is a single path component. The last case holds a NUL in the middle, where a C
    // file call would stop reading and see just "a".
    const struct {
        QString name;
        bool plain;
    } cases[] = {
        {"shot.png", true},  {"Kivano 2026-03-05 at 14.07.09@2x.png", true}, {".hidden", true},
        {"", false},         {".", false},  {"..", false},   {"a/b.png", false},
        {"/etc/passwd", false}, {QString("a") + QChar(0) + "b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFile::isPlainFileName(c.name), c.plain) << c.name.toStdString();
}

TEST(SafeFile, MoveNeverReplacesTheTarget)
{
    kivano::test::TempHome home;
    const QString a = home.path() + "/a", b = home.path() + "/b";
    ASSERT_TRUE(SafeFile::atomicWrite(a, "new"));
    ASSERT_TRUE(SafeFile::atomicWrite(b, "user's file"));
    const auto taken = SafeFile::moveNoReplace(a, b);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), std::errc::file_exists);
    EXPECT_EQ(contents(b), "user's file");
    // A refused move must leave the source as well as the target as it was.
    EXPECT_EQ(contents(a), "new");
    EXPECT_TRUE(SafeFile::moveNoReplace(a, home.path() + "/c"));
    // The move to "c" took the file away, so the same source is now reported as gone.
    const auto gone = SafeFile::moveNoReplace(a, home.path() + "/d");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), std::errc::no_such_file_or_directory);
}

TEST(SafeFile, AtomicWriteIsPrivateAndFailsIntoMissingFolder)
{
    kivano::test::TempHome home;
    const QString path = home.path() + "/index.json";
    ASSERT_TRUE(SafeFile::atomicWrite(path, "[]"));
    EXPECT_EQ(mode(path), 0600u);
    // Unlike moveNoReplace, a second atomicWrite to the same path replaces the old contents.
    ASSERT_TRUE(SafeFile::atomicWrite(path, "[1]"));
    EXPECT_EQ(contents(path), "[1]");
    const auto written = SafeFile::atomicWrite(home.path() + "/missing/index.json", "[]");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::errc::no_such_file_or_directory);
}

TEST(SafeFile, FoldersAreMadeWithTheirParentsOrSayWhyNot)
{
    kivano::test::TempHome home;
    // The mode of a shared folder depends on the process umask, so it is pinned: 0777 without 022
    // gives 0755. The old value is put back because the umask belongs to the whole process.
    const mode_t previous = ::umask(022);
    ASSERT_TRUE(SafeFile::makePrivateFolder(home.path() + "/private/inner"));
    ASSERT_TRUE(SafeFile::makeSharedFolder(home.path() + "/shared/inner"));
    ::umask(previous);
    // The parents made on the way are checked too, as they must get the same mode as the innermost
    // folder.
    EXPECT_EQ(mode(home.path() + "/private"), 0700u);
    EXPECT_EQ(mode(home.path() + "/private/inner"), 0700u);
    EXPECT_EQ(mode(home.path() + "/shared"), 0755u);
    EXPECT_EQ(mode(home.path() + "/shared/inner"), 0755u);
    EXPECT_TRUE(SafeFile::makeSharedFolder(home.path() + "/shared/inner")) << "a folder already there is made";

    ASSERT_TRUE(SafeFile::atomicWrite(home.path() + "/file", "x"));
    // A file in the folder's own place and a file in a parent's place are told apart by their
    // error codes.
    const struct {
        QString path;
        std::errc error;
    } failures[] = {
        {home.path() + "/file", std::errc::file_exists},
        {home.path() + "/file/inner", std::errc::not_a_directory},
    };
    for (const auto& failure : failures) {
        for (const auto& made : {SafeFile::makePrivateFolder(failure.path), SafeFile::makeSharedFolder(failure.path)}) {
            ASSERT_FALSE(made) << failure.path.toStdString();
            EXPECT_EQ(made.error(), failure.error) << failure.path.toStdString();
        }
    }
}

TEST(PrivateTemp, FoldersArePrivateAndUnique)
{
    kivano::test::TempHome home;
    const QString base = kivano::PrivateTemp::folder();
    EXPECT_EQ(base, home.runtimeDir() + "/kivano");
    EXPECT_EQ(mode(base), 0700u);
    const QString one = kivano::PrivateTemp::makeFolder("kivano-drop-");
    const QString two = kivano::PrivateTemp::makeFolder("kivano-drop-");
    ASSERT_FALSE(one.isEmpty());
    // The same prefix is passed twice, so the rest of the name must make the difference.
    EXPECT_NE(one, two);
    EXPECT_TRUE(QFileInfo(one).fileName().startsWith("kivano-drop-"));
    EXPECT_EQ(mode(one), 0700u);
}

TEST(SafeFile, FailedFolderSyncAfterTheRenameCountsAsWritten)
{
    kivano::test::TempHome home;
    const QString path = home.path() + "/index.json";
    ASSERT_TRUE(SafeFile::atomicWrite(path, "old"));
    // Static because a message handler is a plain function pointer, so the lambda cannot capture a
    // local list. It is cleared in case the test runs more than once in one process.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged.append(text); });
    {
        const kivano::FileFaults::Injected injected({kivano::FileFaults::Step::folderSync, 0, EIO});
        // By the time the folder is synced, the rename has already put the new contents in place.
        // Reporting failure would tell the caller that the old file is still there, so the error
        // is just logged, once and with the file's name.
        EXPECT_TRUE(SafeFile::atomicWrite(path, "new"));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(contents(path), "new");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains("index.json")) << logged.first().toStdString();
}

TEST(SafeFile, FailedWriteSaysWhyAndLeavesNoTemporary)
{
    kivano::test::TempHome home;
    const QString path = home.path() + "/settings.json";
    ASSERT_TRUE(SafeFile::atomicWrite(path, "old"));
    {
        const kivano::FileFaults::Injected injected({kivano::FileFaults::Step::write, 2, ENOSPC});
        const auto written = SafeFile::atomicWrite(path, "new settings");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), std::errc::no_space_on_device);
    }
    EXPECT_EQ(contents(path), "old");
    // Hidden files are listed as well, so a leftover temporary whose name starts with a dot would
    // also be seen.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

TEST(SafeFile, MoveAsideTakesTheNextFreeName)
{
    kivano::test::TempHome home;
    const QString path = home.path() + "/index.json";
    QStringList asides;
    for (int round = 0; round < 3; ++round) {
        // Moving aside takes the file away, so each round writes a new one. Its contents are the
        // round number, which shows that no earlier copy was overwritten: the names end in
        // nothing, then -2, then -3.
        ASSERT_TRUE(SafeFile::atomicWrite(path, QByteArray::number(round)));
        const auto aside = SafeFile::moveAside(path, "index.json.damaged-20260305-140709");
        ASSERT_TRUE(aside);
        asides.append(QFileInfo(*aside).fileName());
        EXPECT_EQ(contents(*aside), QByteArray::number(round));
    }
    EXPECT_EQ(asides, (QStringList{"index.json.damaged-20260305-140709", "index.json.damaged-20260305-140709-2",
                                   "index.json.damaged-20260305-140709-3"}));
    // The last round moved the file away, so there is nothing left to move.
    EXPECT_FALSE(SafeFile::moveAside(path, "gone"));
}

TEST(SafeFile, WritesThroughALinkAndKeepsIt)
{
    kivano::test::TempHome home;
    QDir().mkpath(home.path() + "/dotfiles");
    const QString real = home.path() + "/dotfiles/settings.json";
    const QString link = home.path() + "/settings.json";
    ASSERT_TRUE(SafeFile::atomicWrite(real, "old"));
    ASSERT_TRUE(QFile::link(real, link));
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave the real one old. The checks below cover both.
    ASSERT_TRUE(SafeFile::atomicWrite(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(real), "new");
}
