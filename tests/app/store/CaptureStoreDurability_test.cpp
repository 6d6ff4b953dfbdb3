/*
 * Puts the store through failed reads, failed writes, damaged indexes and interrupted launches,
 * and checks that no capture or index is lost. Faults are injected for the length of a block, so
 * the calls after it run on a working disk again. Relaunching replaces the store with a new one
 * over the same root, which then knows only what is on disk. The launch steps are called by hand
 * in their order: load, clean-up, moving in tool shots, adoption, prune. An index that cannot be
 * used is kept under another name, and the images it listed come back through adoption as closed
 * captures.
 */
#include "StoreFixture.h"

#include "platform/files/FileFaults.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <utime.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// Makes writes fail as on a full disk for as long as an injection built from it lives.
FileFaults::Fault diskFull()
{
    return {FileFaults::Step::write, 0, ENOSPC};
}

// Sets access and modification time alike, in whole seconds, so a test comparing with the clock
// must drop the fraction too. A failed assertion here ends this helper only, not the test that
// called it.
void setFileTime(const QString& path, const QDateTime& time)
{
    const utimbuf times{time.toSecsSinceEpoch(), time.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

class CaptureStoreDurability : public StoreFixture {
protected:
    // The store of the next launch over the same root.
    void relaunch() { store = makeStore(); }
    // The two name patterns keep apart an index whose content is bad and one that could not be
    // read; the latter may be intact.
    QStringList damagedIndexes() const { return QDir(root).entryList({"index.json.damaged-*"}); }
    QStringList unreadableIndexes() const { return QDir(root).entryList({"index.json.unreadable-*"}); }
};

TEST_F(CaptureStoreDurability, UnreadableIndexIsSetAsideAndNeverOverwritten)
{
    addShot("a.png");
    addShot("b.png");
    const QByteArray original = indexBytes();
    {
        // The fault must end with this block, since the checks below read the same index file.
        const FileFaults::Injected injected({FileFaults::Step::read, 0, EIO});
        relaunch();
    }
    EXPECT_TRUE(store->items().isEmpty());
    // A launch that could not read the index writes nothing over it. The old file is moved aside
    // at the first save, here the one caused by adding a capture.
    EXPECT_EQ(indexBytes(), original);
    addShot("c.png");
    const QStringList aside = unreadableIndexes();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(damagedIndexes().isEmpty()) << "a read failure is no damage";
    EXPECT_EQ(readFile(root + "/" + aside.first()), original);
}

// The last number limits the fault to one failing read, so a further attempt succeeds. Had the
// store gone on with an empty list, adoption would have made new closed records for both images
// and lost which one was on the stack.
TEST_F(CaptureStoreDurability, AnIndexThatFailsOnceIsReadAgainAndTheStackStaysAsItWas)
{
    const CaptureItem closed = addShot("a.png");
    addShot("b.png");
    store->close(closed.id);
    const QList<CaptureItem> before = store->items();
    const QByteArray original = indexBytes();
    {
        const FileFaults::Injected injected({FileFaults::Step::read, 0, EIO, 1});
        relaunch();
    }
    store->intake().adoptUnindexedCaptures(media);
    EXPECT_EQ(store->items(), before);
    EXPECT_EQ(indexBytes(), original);
    EXPECT_TRUE(QDir(root).entryList({"index.json.*"}).isEmpty()) << "nothing set aside";
}

TEST_F(CaptureStoreDurability, AnIndexThatCannotBeReadIsSetAsideAndEveryImageComesBackClosed)
{
    // Each case breaks the index in one way, by a fault or by replacement text, and names the
    // pattern its kept copy must match.
    const struct {
        const char* label;
        std::optional<FileFaults::Fault> fault;
        QByteArray text; // replaces the index when not empty
        const char* aside; // the name the index is kept under
    } cases[] = {
        {"every read fails", FileFaults::Fault{FileFaults::Step::read, 0, EMFILE}, {}, "index.json.unreadable-*"},
        {"damaged", std::nullopt, "[{\"id\": cut short", "index.json.damaged-*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Copies set aside by the case before would otherwise be counted in this one.
        QDir(root).removeRecursively();
        relaunch();
        addShot("a.png");
        addShot("b.png");
        if (!c.text.isEmpty())
            writeFile(root + "/index.json", c.text);
        // Taken before the relaunch and after any damage, so it holds the exact bytes that the
        // kept copy must have.
        const QByteArray original = indexBytes();
        {
            // Optional, so the damaged case loads without a fault. The injection ends with the
            // block, before adoption has to read the images.
            std::optional<FileFaults::Injected> injected;
            if (c.fault)
                injected.emplace(*c.fault);
            relaunch();
        }
        store->intake().adoptUnindexedCaptures(media);
        QStringList names;
        for (const CaptureItem& item : store->items()) {
            names.append(item.fileName);
            // The stack state was in the lost index, so adopted images come back closed rather
            // than all landing on the stack.
            EXPECT_FALSE(item.isOnStack) << item.fileName.toStdString();
        }
        names.sort();
        EXPECT_EQ(names, (QStringList{"a.png", "b.png"}));
        const QStringList aside = QDir(root).entryList({"index.json.*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QDir::match(c.aside, aside.first())) << aside.first().toStdString();
        EXPECT_EQ(readFile(root + "/" + aside.first()), original);
    }
}

TEST_F(CaptureStoreDurability, RepeatedIdentifierLoadsOnceAndItsOtherFileIsAdopted)
{
    const CaptureItem shot = addShot("a.png");
    addShot("other.png");
    nlohmann::json list = nlohmann::json::array();
    // One id is repeated 1000 times for the same file, then once more for another file. The first
    // record wins, so the load gives one item, and the last record's file is left without an
    // entry.
    for (int copy = 0; copy < 1000; ++copy)
        list.push_back(shot.toJson());
    CaptureItem renamed = shot;
    renamed.fileName = "other.png";
    list.push_back(renamed.toJson());
    writeFile(root + "/index.json", QByteArray::fromStdString(list.dump(2)));

    relaunch();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().first().fileName, "a.png");
    store->intake().adoptUnindexedCaptures(media);
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items().last().fileName, "other.png");
    // The adopted file must not take over the id that its dropped record carried, as that id
    // belongs to the first file.
    EXPECT_NE(store->items().last().id, shot.id);
}

TEST_F(CaptureStoreDurability, AdoptionBringsBackCompleteImagesOnly)
{
    const QByteArray png = encoded(solidImage({30, 20}), "png");
    const CaptureItem named = addShot("named.png");
    writeFile(capturePath("Kivano 2024-03-05 at 10.00.00.png"), png);
    // An old file time shows that the creation time comes from the file, while the closing time is
    // that of the adoption.
    setFileTime(capturePath("Kivano 2024-03-05 at 10.00.00.png"), clock.addYears(-2));
    writeFile(capturePath("reserved.png"), "");
    // The last 12 bytes of a PNG are its end chunk: 4 for the length, 4 for the type and 4 for the
    // checksum. The header still gives a size, so reading that alone would not reveal the cut.
    writeFile(capturePath("cut short.png"), png.left(png.size() - 12));
    writeFile(capturePath(".hidden.png"), png);
    writeFile(capturePath("notes.bin"), "not an image");
    writeFile(home.path() + "/elsewhere.png", png);
    ASSERT_EQ(::symlink(QFile::encodeName(home.path() + "/elsewhere.png").constData(),
                        QFile::encodeName(capturePath("link.png")).constData()),
              0);
    const QByteArray namedBytes = readFile(capturePath("named.png"));
    changes = 0;

    store->intake().adoptUnindexedCaptures(media);
    // The adopted image is two years old but was closed just now, so a prune right after adoption
    // must not remove it.
    store->prune(7);

    ASSERT_EQ(store->items().size(), 2);
    const CaptureItem adopted = store->items().last();
    EXPECT_EQ(adopted.fileName, "Kivano 2024-03-05 at 10.00.00.png");
    EXPECT_FALSE(adopted.isOnStack);
    EXPECT_EQ(adopted.createdAt, Date::fromDateTime(QDateTime::fromSecsSinceEpoch(clock.addYears(-2).toSecsSinceEpoch())));
    EXPECT_EQ(adopted.closedAt, Date::fromDateTime(clock));
    EXPECT_EQ(std::pair(adopted.pixelWidth, adopted.pixelHeight), std::pair(qint64(30), qint64(20)));
    // The adoption notifies once and the prune, which finds nothing, not at all.
    EXPECT_EQ(changes, 1);
    QStringList left = captureEntries();
    left.sort();
    // The empty file is gone, while the cut, hidden, linked and non-image files stay on disk
    // without a record.
    EXPECT_EQ(left,
              (QStringList{".hidden.png", "Kivano 2024-03-05 at 10.00.00.png", "cut short.png", "link.png",
                           "named.png", "notes.bin"}));
    EXPECT_EQ(readFile(capturePath("named.png")), namedBytes);
    EXPECT_EQ(store->item(named.id)->fileName, "named.png");

    relaunch();
    EXPECT_EQ(store->items().size(), 2);
}

TEST_F(CaptureStoreDurability, FailedSaveIsShownOncePerStreakAndRetried)
{
    const CaptureItem first = addShot("a.png");
    const QByteArray saved = indexBytes();
    CaptureItem second;
    {
        const FileFaults::Injected injected(diskFull());
        // Adding and closing both fail to save and the explicit retry fails as well, yet the user
        // sees one message for the whole streak.
        second = addShot("b.png");
        store->close(first.id);
        EXPECT_FALSE(store->saveIfPending());
    }
    EXPECT_EQ(indexBytes(), saved);
    EXPECT_EQ(indexSaveToasts, 1);
    EXPECT_TRUE(store->hasUnsavedChanges());
    // Memory runs ahead of the disk here: both changes apply although the index still has its
    // earlier bytes.
    EXPECT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->stackItems().size(), 1);

    EXPECT_TRUE(store->saveIfPending());
    EXPECT_FALSE(store->hasUnsavedChanges());
    relaunch();
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->item(second.id)->fileName, "b.png");
    EXPECT_FALSE(store->item(first.id)->isOnStack);

    {
        const FileFaults::Injected injected(diskFull());
        store->close(second.id);
    }
    // The successful save in between ended the first streak, so a new failure is shown again.
    EXPECT_EQ(indexSaveToasts, 2);
}

TEST_F(CaptureStoreDurability, NextChangeWritesWhatAFailedSaveLeftOut)
{
    const CaptureItem first = addShot("a.png");
    {
        const FileFaults::Injected injected(diskFull());
        store->close(first.id);
    }
    // A save writes the full list, so the one for this new capture also carries the close that
    // could not be written.
    const CaptureItem second = addShot("b.png");
    EXPECT_FALSE(store->hasUnsavedChanges());
    relaunch();
    EXPECT_EQ(store->items().size(), 2);
    EXPECT_FALSE(store->item(first.id)->isOnStack);
}

// The prefix of an unfinished write is cleared from the root and its subfolders alike; another
// hidden file in the same folder stays.
TEST_F(CaptureStoreDurability, LaunchCleanUpRemovesWriteTemporariesInEveryFolder)
{
    const QStringList folders{root, captures(), store->files().originalsDirectory(), store->files().annotationsDirectory(),
                              store->files().postersDirectory()};
    for (const QString& folder : folders) {
        writeFile(folder + "/.kivano-part-0123", "cut short");
        writeFile(folder + "/.kept", "someone else's");
    }
    store->intake().removeTemporaryFiles();
    for (const QString& folder : folders)
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{".kept"}) << folder.toStdString();
}

// The clean-up and the adoption at launch share one look at the captures folder; an adoption
// later on looks again.
TEST_F(CaptureStoreDurability, AdoptionAfterTheCleanUpTakesWhatItLeftAndALaterOneLooksAgain)
{
    const QByteArray png = encoded(solidImage({30, 20}), "png");
    // Both leftovers hold complete images, so it is their names that get them removed. If the
    // clean-up left them in its listing, adoption would look for files that are gone.
    writeFile(capturePath(".kivano-part-0123"), png);
    writeFile(capturePath(".trim-0456.png"), png);
    writeFile(capturePath("Kivano 2026-03-05 at 14.07.09.png"), png);
    writeFile(capturePath("reserved.png"), "");

    store->intake().removeTemporaryFiles();
    store->intake().adoptUnindexedCaptures(media);
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().first().fileName, "Kivano 2026-03-05 at 14.07.09.png");
    EXPECT_EQ(captureEntries(), QStringList{"Kivano 2026-03-05 at 14.07.09.png"});

    // Written after the first adoption, so it is found only if the second call lists the folder
    // afresh.
    writeFile(capturePath("Kivano 2026-03-05 at 14.07.10.png"), png);
    store->intake().adoptUnindexedCaptures(media);
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items().last().fileName, "Kivano 2026-03-05 at 14.07.10.png");
}

// With an index, the load's own listing of the captures folder serves the clean-up and the
// adoption: entries that lead nowhere are in it too.
TEST_F(CaptureStoreDurability, ALaunchWithAnIndexClearsLeftoversAndAdoptsWhatTheLoadListed)
{
    const QByteArray png = encoded(solidImage({30, 20}), "png");
    addShot("kept.png");
    writeFile(capturePath(".kivano-part-0123"), png);
    writeFile(capturePath(".trim-0456.mp4"), "x");
    // The link's target does not exist, so an existence check on the path would answer no and miss
    // it; the listing must include the link itself.
    ASSERT_TRUE(QFile::link(capturePath("gone"), capturePath(".import-gone")));
    writeFile(capturePath(".hidden.png"), png);
    writeFile(capturePath("lost.png"), png);

    relaunch();
    // The load alone adds nothing: the image without a record waits for the adoption.
    ASSERT_EQ(store->items().size(), 1);
    store->intake().removeTemporaryFiles();
    store->intake().adoptUnindexedCaptures(media);

    // The system flag makes broken links show up, without which a link left behind would pass
    // unseen.
    EXPECT_EQ(QDir(captures()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name),
              (QStringList{".hidden.png", "kept.png", "lost.png"}));
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items().last().fileName, "lost.png");
}

TEST_F(CaptureStoreDurability, PicturesTheCaptureToolLeftComeBackAndOnlyTheRestIsRemoved)
{
    const QString staging = store->files().toolStagingDirectory();
    QDir().mkpath(staging);
    const QByteArray png = encoded(solidImage({30, 20}), "png");
    writeFile(staging + "/Kivano 2026-03-05 at 14.07.09.png", png);
    writeFile(staging + "/Kivano 2026-03-05 at 14.07.10.png", png.left(png.size() - 12));
    writeFile(staging + "/Kivano 2026-03-05 at 14.07.11.png", "");
    // The same name is already taken in the captures folder, so the staged picture has to move in
    // under a numbered name and overwrite nothing.
    writeFile(capturePath("Kivano 2026-03-05 at 14.07.09.png"), png);
    writeFile(home.path() + "/elsewhere.png", png);
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere.png", staging + "/link.png"));

    // The order matters: pictures must be moved into the captures folder before adoption, which is
    // what gives them records.
    store->intake().removeTemporaryFiles();
    store->intake().moveInToolShots();
    store->intake().adoptUnindexedCaptures(media);

    // The whole picture has moved, and the cut one, the empty one and the link are removed. The
    // link's target stays where it was.
    EXPECT_TRUE(QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(readFile(capturePath("Kivano 2026-03-05 at 14.07.09 (2).png")), png);
    EXPECT_EQ(readFile(home.path() + "/elsewhere.png"), png);
    QStringList adopted;
    for (const CaptureItem& item : store->items())
        adopted.append(item.fileName);
    adopted.sort();
    EXPECT_EQ(adopted, (QStringList{"Kivano 2026-03-05 at 14.07.09 (2).png", "Kivano 2026-03-05 at 14.07.09.png"}));
}
