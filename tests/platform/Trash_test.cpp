/*
 * Moves folders to the trash of a temporary home and checks both halves of the result: the item
 * under Trash/files and its restore record under Trash/info. A move that cannot be done must
 * return false and leave the item untouched.
 */
#include "platform/workspace/Trash.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// The file sits one folder down, so finding it again shows that the whole tree moved. A failed
// ASSERT returns from this helper only, and the calling test runs on.
void makeItem(const QString& folder)
{
    QDir().mkpath(folder + "/bin");
    QFile file(folder + "/bin/program");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
}

} // namespace

TEST(Trash, MovesIntoTheHomeTrashWithItsRestoreInformation)
{
    test::TempHome home;
    makeItem(home.path() + "/Old");
    ASSERT_TRUE(Trash::system().moveToTrash(home.path() + "/Old"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Old"));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + "/Trash/files/Old/bin/program"));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + "/Trash/info/Old.trashinfo"));
}

TEST(Trash, AnUnusableTrashFolderRefusesAndKeepsTheItemInPlace)
{
    test::TempHome home;
    // The trash folder's name taken by a plain file.
    QFile blocker(home.dataHome() + "/Trash");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Trash paths that came out relative would land in the working folder. An empty one makes such
    // a stray visible in the last two checks.
    QTemporaryDir workingFolder;
    const QString savedCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingFolder.path()));
    makeItem(home.path() + "/Old");

    EXPECT_FALSE(Trash::system().moveToTrash(home.path() + "/Old"));
    QDir::setCurrent(savedCurrent);
    QFile program(home.path() + "/Old/bin/program");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly)) << "still in its place";
    EXPECT_EQ(program.readAll(), "kept");
    EXPECT_FALSE(QFileInfo::exists(workingFolder.path() + "/files/Old"));
    EXPECT_FALSE(QFileInfo::exists(workingFolder.path() + "/info/Old.trashinfo"));
}

TEST(Trash, AnItemSetAsideUnderAStandInNameIsRestoredToThePlaceItCameFrom)
{
    test::TempHome home;
    // The blank and the percent sign both need encoding in the record's Path line.
    const QString standIn = home.path() + "/Apps 100%/.Kivano.update-1";
    makeItem(standIn);
    // DeletionDate has whole seconds: a move at 10:00:00.9 is recorded as 10:00:00, which would
    // seem earlier than a start taken at 10:00:00.8. Going back one second allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The second path is the one recorded for restoring; the name inside the trash still comes
    // from the item itself.
    ASSERT_TRUE(Trash::system().moveToTrash(standIn, home.path() + "/Apps 100%/Kivano"));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + "/Trash/files/.Kivano.update-1/bin/program"));

    QFile info(home.dataHome() + "/Trash/info/.Kivano.update-1.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(info.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[0], "[Trash Info]");
    EXPECT_EQ(lines[1], "Path=" + QUrl::toPercentEncoding(home.path(), "/") + "/Apps%20100%25/Kivano");
    ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
    // 13 is the length of "DeletionDate=".
    const QDateTime deleted = QDateTime::fromString(lines[2].mid(13), Qt::ISODate);
    EXPECT_TRUE(deleted.isValid()) << lines[2].toStdString();
    EXPECT_GE(deleted, before);
    EXPECT_LE(deleted, QDateTime::currentDateTime());
}
