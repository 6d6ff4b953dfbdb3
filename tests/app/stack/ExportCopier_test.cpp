/*
 * Checks how captures are copied out of the store, using real files in a temporary directory that
 * each test gets for itself. A test lays out sources and targets with the fixture's helpers, then
 * calls saveCopies for a batch into a folder or replaceWithCopy for one chosen path. Afterwards it
 * compares both the returned outcome and what is on the disk: names, bytes and permission bits.
 * The disk check matters most after a failure, when files that were there before must still be
 * whole.
 */
#include "app/stack/ExportCopier.h"

#include "support/ImageFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivano;
using namespace kivano::test;

namespace {

class ExportCopierTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Makes the parent folders first, so a test can name a file in a folder that does not exist
    // yet. The full path comes back for direct use as a source or target.
    QString make(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        writeFile(path(name), data);
        return path(name);
    }
    // Hidden entries are listed too, so a leftover temporary file with a dot name would show up in
    // the comparison.
    QStringList entries(const QString& folder) const
    {
        return QDir(path(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

// The mask drops the file type bits from st_mode, so the result compares directly with a value
// such as 0644. If stat fails, the test is marked failed and the zeroed struct yields 0.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Sets the process's umask for one scope.
class Umask {
public:
    // umask returns the mask it replaces, which is kept for the destructor. The mask belongs to
    // the whole process, so one left behind would change the files that later tests create.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

} // namespace

// The store's files are private (0600); a copy saved or exported for the user is made like any
// other program's new file, under the user's umask.
TEST_F(ExportCopierTest, CopiesTakeTheUsersUmask)
{
    // Each expected mode is 0666 without the mask's bits: 0666 & ~027 is 0640, and 0666 & ~002 is
    // 0664.
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    const QString shot = make("Captures/shot.png", "one");
    ::chmod(QFile::encodeName(shot).constData(), 0600); // as the store keeps its captures
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const Umask mask(c.umask);
        // The mask is written as three octal digits, so 022 gives Out022. A folder for each case
        // keeps an earlier shot.png from forcing a numbered name.
        const QString folder = path(QString("Out%1").arg(c.umask, 3, 8, QChar('0')));
        EXPECT_FALSE(ExportCopier::saveCopies({{QUuid::createUuid(), shot}}, folder).error);
        EXPECT_EQ(modeOf(folder + "/shot.png"), c.mode);

        // The file to be replaced exists with mode 0600, so a copy that took over the old file's
        // mode would fail every case but 077.
        const QString chosen = make(QString("Chosen%1.png").arg(c.umask, 3, 8, QChar('0')), "old");
        ::chmod(QFile::encodeName(chosen).constData(), 0600);
        EXPECT_EQ(ExportCopier::replaceWithCopy(shot, chosen).result, ExportCopier::Replaced::copied);
        EXPECT_EQ(modeOf(chosen), c.mode);
    }
}

TEST_F(ExportCopierTest, SavesIntoANewFolderAndNumbersTakenNames)
{
    const QString shot = make("Captures/shot.png", "one");
    make("Out/deep/shot.png", "already here");
    const QUuid id = QUuid::createUuid();

    const auto outcome = ExportCopier::saveCopies({{id, shot}}, path("Out/deep"));

    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.saved, QList<QUuid>{id});
    // The name order puts the space in "shot (2).png" before the dot in "shot.png".
    EXPECT_EQ(entries("Out/deep"), (QStringList{"shot (2).png", "shot.png"}));
    EXPECT_EQ(readFile(path("Out/deep/shot (2).png")), "one");
    EXPECT_EQ(readFile(path("Out/deep/shot.png")), "already here");
}

TEST_F(ExportCopierTest, TheFirstFailureEndsTheBatch)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    // The second source is never created, so the failure falls in the middle: a is already copied,
    // and c could be copied if the batch went on.
    const QList<ExportCopier::Entry> batch{
        {a, make("Captures/a.png", "a")}, {b, path("Captures/gone.png")}, {c, make("Captures/c.png", "c")}};

    const auto outcome = ExportCopier::saveCopies(batch, path("Out"));

    EXPECT_EQ(outcome.saved, QList<QUuid>{a});
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.error->isEmpty());
    EXPECT_EQ(entries("Out"), QStringList{"a.png"});
}

TEST_F(ExportCopierTest, AFolderThatCannotBeMadeCopiesNothing)
{
    // A regular file stands where a parent folder is needed, so making blocker/Out fails even for
    // root, whom missing permissions would not stop.
    make("blocker", "a file where the folder should go");
    const auto outcome = ExportCopier::saveCopies({{QUuid::createUuid(), make("a.png", "a")}}, path("blocker/Out"));
    EXPECT_TRUE(outcome.saved.isEmpty());
    EXPECT_TRUE(outcome.error);
}

TEST_F(ExportCopierTest, SaveAsReplacesOnlyWithACompleteCopy)
{
    const QString capture = make("Captures/shot.png", "new pixels");
    const QString chosen = make("Desktop/mine.png", "the user's file");

    const auto replaced = ExportCopier::replaceWithCopy(capture, chosen);
    EXPECT_EQ(replaced.result, ExportCopier::Replaced::copied);
    EXPECT_EQ(readFile(chosen), "new pixels");
    EXPECT_EQ(entries("Desktop"), QStringList{"mine.png"}) << "no temporary file is left";

    make("Desktop/keep.png", "kept");
    const auto failed = ExportCopier::replaceWithCopy(path("Captures/gone.png"), path("Desktop/keep.png"));
    EXPECT_FALSE(failed.result);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_EQ(readFile(path("Desktop/keep.png")), "kept") << "a failed copy must not cost the user's file";
    EXPECT_EQ(entries("Desktop"), (QStringList{"keep.png", "mine.png"}));
}

TEST_F(ExportCopierTest, SaveAsOntoTheCaptureItselfOrAFolderChangesNothing)
{
    const QString capture = make("Captures/shot.png", "pixels");
    // Copying a file over itself would leave the same bytes, so only the separate sameFile result
    // shows that the case was noticed.
    EXPECT_EQ(ExportCopier::replaceWithCopy(capture, capture).result, ExportCopier::Replaced::sameFile);
    EXPECT_EQ(readFile(capture), "pixels");
    EXPECT_EQ(entries("Captures"), QStringList{"shot.png"});

    make("Desktop/Folder/inside.txt", "x");
    // With a folder as the target there is no result. The file inside shows that the folder was
    // not swapped for the copy, and the listing shows that nothing was left beside it.
    const auto onFolder = ExportCopier::replaceWithCopy(capture, path("Desktop/Folder"));
    EXPECT_FALSE(onFolder.result);
    EXPECT_TRUE(QFileInfo(path("Desktop/Folder/inside.txt")).exists());
    EXPECT_EQ(entries("Desktop"), QStringList{"Folder"});
}
