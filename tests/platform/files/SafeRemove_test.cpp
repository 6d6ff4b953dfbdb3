/*
 * Checks that removing a tree deletes symbolic links themselves and leaves the folders they point
 * to alone, both when the link is the path given and when it lies deep inside the tree.
 */
#include "platform/files/SafeRemove.h"
#include "support/ImageFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kivano::SafeRemove::removeTree;
using kivano::test::writeFile;

TEST(SafeRemove, RemovesLinksNotWhatTheyPointTo)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("precious/inner");
    writeFile(dir.filePath("precious/inner/keep.png"), "keep");
    ASSERT_TRUE(QFile::link(dir.filePath("precious"), dir.filePath("link-to-folder")));
    QDir(dir.path()).mkpath("tree/sub");
    writeFile(dir.filePath("tree/sub/file"), "x");
    ASSERT_TRUE(QFile::link(dir.filePath("precious"), dir.filePath("tree/sub/inner-link")));

    EXPECT_TRUE(removeTree(dir.filePath("link-to-folder")));
    EXPECT_TRUE(removeTree(dir.filePath("tree")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tree")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("precious/inner/keep.png")));
    // A path that does not exist counts as removed, so the call can be repeated.
    EXPECT_TRUE(removeTree(dir.filePath("missing")));
}
