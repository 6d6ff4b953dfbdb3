/*
 * Exercises CaptureIndex::add, which puts a capture's file into its folder and writes the index
 * that lists it, or else leaves both as they were. It has one form for bytes and one for a source
 * file to copy, and returns an error or nothing, so a false result means success. FileOps holds
 * the system calls it makes; tests swap single entries to make a step fail, to record the order or
 * to let something happen in between. The outcome is read from the disk: the folder's entries,
 * hidden ones included, and the index's bytes.
 */
#include "StoreFixture.h"

using namespace kivano;
using namespace kivano::test;

namespace {

// A new id on each call, but a fixed date, so that encoded lists differ only where a test means
// them to.
CaptureItem record(const QString& fileName)
{
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.fileName = fileName;
    item.createdAt = Date{800000000};
    return item;
}

// The system operations with one step made to fail.
CaptureIndex::FileOps failingAt(const QString& step)
{
    // Starting from the working operations lets the steps before the failing one really happen, so
    // there is something to undo.
    auto ops = CaptureIndex::FileOps::system();
    if (step == "staging folder")
        ops.makeFolder = [](const QString&) { return unexpected(SystemError{EIO}); };
    // The form for bytes writes and the form for a file copies, so both operations must fail for
    // this step to fail in either.
    if (step == "payload") {
        ops.writeFile = [](const QString&, const QByteArray&) { return unexpected(SystemError{EIO}); };
        ops.copyFile = [](const QString&, const QString&, QString*) { return SafeCopy::Result::failed; };
    }
    if (step == "move")
        ops.moveNoReplace = [](const QString&, const QString&) { return unexpected(SystemError{EIO}); };
    if (step == "sync")
        ops.syncFiles = [](const QStringList&, const QStringList&) { return unexpected(SystemError{EIO}); };
    if (step == "index write")
        ops.writeIndex = [](const QString&, const QByteArray&) { return unexpected(SystemError{EIO}); };
    return ops;
}

} // namespace

// The index starts with one record, old.png, whose file is never made. The captures folder is thus
// empty at first, and whatever entries() returns was put there by the test.
class CaptureIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.path() + "/Captures";
        QDir().mkpath(folder);
        index = home.path() + "/index.json";
        writeFile(index, CaptureIndex::encode(existing));
        writeFile(home.path() + "/source.png", "image bytes");
    }
    QStringList entries() const
    {
        // Hidden and System also bring up dot files and broken links, so a staging folder or
        // half-written file left behind would show.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    TempHome home;
    QString folder;
    QString index;
    QList<CaptureItem> existing{record("old.png")};
};

TEST_F(CaptureIndexTest, WritesFileAndIndexTogether)
{
    const CaptureItem added = record("new.txt");
    ASSERT_FALSE(CaptureIndex::add(added, QByteArray("hello"), folder + "/new.txt", index, existing));
    EXPECT_EQ(readFile(folder + "/new.txt"), "hello");
    EXPECT_EQ(readFile(index), CaptureIndex::encode(existing + QList<CaptureItem>{added}));
    EXPECT_EQ(entries(), QStringList{"new.txt"});

    // `existing` was not extended by the first record, so this call is given the same old list;
    // only the files are compared after it.
    ASSERT_FALSE(CaptureIndex::add(record("copy.png"), home.path() + "/source.png", folder + "/copy.png", index, existing));
    EXPECT_EQ(readFile(folder + "/copy.png"), "image bytes");
    EXPECT_EQ(entries(), QStringList({"copy.png", "new.txt"}));
}

TEST_F(CaptureIndexTest, FailureAtAnyStepLeavesNothingNew)
{
    const QByteArray indexBefore = readFile(index);
    // A name that failingAt does not know would leave all steps working, and the check for two
    // errors would then fail.
    for (const QString step : {"staging folder", "payload", "move", "sync", "index write"}) {
        const auto ops = failingAt(step);
        const auto dataError = CaptureIndex::add(record("a.txt"), QByteArray("x"), folder + "/a.txt", index, existing, ops);
        const auto copyError =
            CaptureIndex::add(record("b.png"), home.path() + "/source.png", folder + "/b.png", index, existing, ops);
        EXPECT_TRUE(dataError && copyError) << step.toStdString();
        // The failures at "sync" and "index write" come after the file has its final name, so add
        // must take it away again.
        EXPECT_TRUE(entries().isEmpty()) << step.toStdString() << ": " << entries().join(", ").toStdString();
        EXPECT_EQ(readFile(index), indexBefore) << step.toStdString();
    }
}

// Both forms sync the folder that holds the new name before the index names it.
TEST_F(CaptureIndexTest, TheNewNameIsSyncedBeforeTheIndexIsWritten)
{
    QStringList events;
    auto ops = CaptureIndex::FileOps::system();
    // The capture copies the old function before the assignment replaces it, so the wrapper calls
    // the real sync and not itself. The same holds for the index write below.
    ops.syncFiles = [&, sync = ops.syncFiles](const QStringList& files, const QStringList& folders) {
        events << "sync " + folders.join(",");
        return sync(files, folders);
    };
    ops.writeIndex = [&, write = ops.writeIndex](const QString& path, const QByteArray& data) {
        events << "index";
        return write(path, data);
    };
    ASSERT_FALSE(CaptureIndex::add(record("a.txt"), QByteArray("x"), folder + "/a.txt", index, existing, ops));
    ASSERT_FALSE(CaptureIndex::add(record("b.png"), home.path() + "/source.png", folder + "/b.png", index, existing, ops));
    EXPECT_EQ(events, QStringList({"sync " + folder, "index", "sync " + folder, "index"}));
}

TEST_F(CaptureIndexTest, MissingParentFolderIsAnError)
{
    // The parent must exist already: add reports an error and does not make the folder itself.
    EXPECT_TRUE(CaptureIndex::add(record("a.txt"), QByteArray("x"), home.path() + "/nowhere/a.txt", index, existing));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/nowhere"));
}

// Another writer takes the name after it was chosen: its file survives, ours is not placed.
TEST_F(CaptureIndexTest, TargetMadeBeforeTheMoveSurvives)
{
    const QByteArray indexBefore = readFile(index);
    auto ops = CaptureIndex::FileOps::system();
    // The other file appears after add's earlier steps and just before the real move, so a check
    // made beforehand would not see it; only a move that refuses to replace protects it.
    ops.moveNoReplace = [](const QString& from, const QString& to) {
        writeFile(to, "someone else's capture");
        return SafeFile::moveNoReplace(from, to);
    };
    const auto error = CaptureIndex::add(record("a.png"), QByteArray("ours"), folder + "/a.png", index, existing, ops);
    ASSERT_TRUE(error);
    EXPECT_EQ(readFile(folder + "/a.png"), "someone else's capture");
    EXPECT_EQ(entries(), QStringList{"a.png"});
    EXPECT_EQ(readFile(index), indexBefore);
}

TEST_F(CaptureIndexTest, CopyOfAnOversizedOrSpecialFileIsReported)
{
    auto ops = CaptureIndex::FileOps::system();
    // "image bytes" is 11 bytes long, so a limit of 4 is passed during the copy.
    ops.copyFile = [](const QString& from, const QString& to, QString* error) {
        return SafeCopy::copyRegularFile(from, to, 4, error);
    };
    const auto tooLarge = CaptureIndex::add(record("b.png"), home.path() + "/source.png", folder + "/b.png", index, existing, ops);
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->kind, CaptureIndex::Error::Kind::tooLarge);
    // This device never comes to an end, so it has to be refused for its kind and not by reading
    // up to a limit.
    const auto device = CaptureIndex::add(record("c.png"), QStringLiteral("/dev/zero"), folder + "/c.png", index, existing);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->kind, CaptureIndex::Error::Kind::notRegularFile);
    EXPECT_TRUE(entries().isEmpty());
}
