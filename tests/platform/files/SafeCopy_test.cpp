/*
 * Checks that copying takes regular files alone, stops at a byte cap and never leaves a partial or
 * overwritten target, and that reading has a limit of its own. Disk errors are simulated with
 * FileFaults::Injected, whose effect lasts as long as the object, so the braces in the tests
 * decide which calls fail. Syncing can be split from copying: the copy comes first, then
 * SafeFile::syncFiles for the files and their folders.
 */
#include "platform/files/FileFaults.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/files/SafeCopy.h"
#include "support/ImageFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivano;
using kivano::test::readFile;
using kivano::test::writeFile;

TEST(SafeCopy, CopiesUpToAndIncludingTheCap)
{
    QTemporaryDir dir;
    const QByteArray data(4096, 'x');
    writeFile(dir.filePath("source"), data);
    // The cap is inclusive: 4096 bytes under a cap of 4096 are copied whole.
    EXPECT_EQ(SafeCopy::copyRegularFile(dir.filePath("source"), dir.filePath("exact"), 4096), SafeCopy::Result::copied);
    EXPECT_EQ(readFile(dir.filePath("exact")), data);
    // Qt gives each class of user one hex digit, so 0x0077 picks the group and other bits.
    EXPECT_EQ(QFileInfo(dir.filePath("exact")).permissions() & 0x0077, 0); // owner only

    // One byte over the cap, wherever it comes from: nothing is left behind.
    EXPECT_EQ(SafeCopy::copyRegularFile(dir.filePath("source"), dir.filePath("over"), 4095), SafeCopy::Result::tooLarge);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("over")));
}

TEST(SafeCopy, NeverReplacesTheTarget)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("source"), "new");
    writeFile(dir.filePath("target"), "old");
    EXPECT_EQ(SafeCopy::copyRegularFile(dir.filePath("source"), dir.filePath("target"), 100), SafeCopy::Result::failed);
    EXPECT_EQ(readFile(dir.filePath("target")), "old");
}

// A copy made to be synced later is whole and named at once; the sync it left out happens, and
// fails, in syncFiles.
TEST(SafeCopy, CopySyncedLaterReportsItsSyncWhereItHappens)
{
    QTemporaryDir dir;
    const QByteArray data(100000, 'k');
    writeFile(dir.filePath("source"), data);
    {
        // Both copies below run under this fault. The first syncs as part of copying, so it fails
        // and removes its target; the second skips the sync and succeeds.
        const FileFaults::Injected injected({FileFaults::Step::sync, 0, EIO});
        EXPECT_EQ(SafeCopy::copyRegularFile(dir.filePath("source"), dir.filePath("now"), 1 << 20),
                  SafeCopy::Result::failed);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("now")));
        EXPECT_EQ(SafeCopy::copyRegularFile(dir.filePath("source"), dir.filePath("later"), 1 << 20, nullptr,
                                            AtomicFile::Placement::noReplace, AtomicFile::Sync::later),
                  SafeCopy::Result::copied);
        EXPECT_EQ(readFile(dir.filePath("later")), data);
        const auto synced = SafeFile::syncFiles({dir.filePath("later")});
        ASSERT_FALSE(synced);
        EXPECT_EQ(synced.error(), std::errc::io_error);
        // With folders alone there is no file to sync, so the file fault is not met.
        EXPECT_TRUE(SafeFile::syncFiles({}, {dir.path()}));
    }
    {
        const FileFaults::Injected injected({FileFaults::Step::folderSync, 0, EIO});
        // Now folder syncs fail instead: a call naming files alone passes, and adding the folder
        // makes it fail.
        EXPECT_TRUE(SafeFile::syncFiles({dir.filePath("later")}));
        EXPECT_FALSE(SafeFile::syncFiles({dir.filePath("later")}, {dir.path()}));
    }
    EXPECT_TRUE(SafeFile::syncFiles({dir.filePath("later")}, {dir.path()}));
    EXPECT_FALSE(SafeFile::syncFiles({dir.filePath("missing")}));
}

TEST(SafeCopy, RefusesFifosDevicesAndFoldersWithoutBlocking)
{
    QTemporaryDir dir;
    // Nobody writes to this fifo, so a plain blocking open for reading would hang the test instead
    // of failing it. /dev/zero has no end, which would catch a copy that reads before checking the
    // type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    for (const QString& source : {dir.filePath("fifo"), QStringLiteral("/dev/zero"), dir.path()}) {
        EXPECT_EQ(SafeCopy::copyRegularFile(source, dir.filePath("copy"), 100), SafeCopy::Result::notRegularFile)
            << source.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("copy")));
        const auto read = RegularFile::read(source, 10);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), std::errc::invalid_argument);
    }
    // A source that does not exist counts as failed, not as notRegularFile.
    EXPECT_EQ(SafeCopy::copyRegularFile(dir.filePath("missing"), dir.filePath("copy"), 100), SafeCopy::Result::failed);
}

TEST(RegularFile, ReadsOneBytePastTheLimitAtMost)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("f"), "0123456789");
    EXPECT_EQ(RegularFile::read(dir.filePath("f"), 100).value_or(QByteArray()), QByteArray("0123456789"));
    // The extra byte tells a caller that the file is too long: with a limit of 4, a result of 5
    // bytes means there was more than allowed.
    EXPECT_EQ(RegularFile::read(dir.filePath("f"), 4).value_or(QByteArray()), QByteArray("01234"));
    const auto missing = RegularFile::read(dir.filePath("missing"), 4);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}
