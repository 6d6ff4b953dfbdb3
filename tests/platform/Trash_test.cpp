#include "platform/workspace/Trash.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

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
