/*
 * Exercises how captures leave the stack and return to it, and what is removed with them. Tests
 * add captures through the shared fixture, drive the store by id, then look at three things: the
 * records in memory, the count of change notifications, and the bytes on disk. A second store made
 * over the same root stands for the next launch and shows what was saved. Closing keeps the file,
 * deleting sends it to the trash, and pruning erases it outright; the launch clean-up touches
 * unindexed leftovers and raises no change.
 */
#include "StoreFixture.h"

#include <QDirIterator>

using namespace kivano;
using namespace kivano::test;

using CaptureStoreClosing = StoreFixture;

namespace {

// Keeps the order of the list, so a test can compare the order of the stack without comparing
// whole records.
QList<QUuid> idsOf(const QList<CaptureItem>& items)
{
    QList<QUuid> ids;
    for (const CaptureItem& item : items)
        ids.append(item.id);
    return ids;
}

} // namespace

// The counter is reset after the one real close, so calls that find nothing to do must leave both
// the notification count and the index bytes as they were. Unknown ids are ignored, alone or mixed
// with known ones.
TEST_F(CaptureStoreClosing, ClosingWhatIsClosedChangesNothing)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    store->close(a.id);
    const QByteArray index = indexBytes();
    changes = 0;
    store->close(a.id);
    store->close(QList<QUuid>{a.id, QUuid::createUuid()});
    store->restore(QList<QUuid>{b.id});
    store->restore(QList<QUuid>{QUuid::createUuid()});
    store->deleteItems({QUuid::createUuid()});
    // Nothing qualifies: one capture was closed at the current clock time, so its age is zero, and
    // the other is on the stack.
    store->prune(7);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(indexBytes(), index);
}

TEST_F(CaptureStoreClosing, CloseSetsClosedAtAndKeepsStackedAt)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    changes = 0;
    store->close(QList<QUuid>{a.id, b.id});
    // Closing two captures in one call gives one notification, not one for each.
    EXPECT_EQ(changes, 1);
    const CaptureItem closed = *store->item(a.id);
    EXPECT_FALSE(closed.isOnStack);
    EXPECT_EQ(closed.closedAt, Date::fromDateTime(clock));
    EXPECT_EQ(closed.stackedAt, a.stackedAt);
    EXPECT_TRUE(store->stackItems().isEmpty());
    // The new store has only the index to go by, so equality means the close was saved.
    EXPECT_EQ(makeStore()->items(), store->items());
}

TEST_F(CaptureStoreClosing, RestoreLastClosedBringsThemBackNewestFirst)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    const CaptureItem c = addShot("c.png");
    // All three get the same closing time, so the time alone cannot order them; the capture added
    // last is the first to return.
    store->closeAll();
    EXPECT_TRUE(store->restoreLastClosed());
    EXPECT_EQ(idsOf(store->stackItems()), QList<QUuid>{c.id});
    // Moving the clock gives each restored capture its own stacking time, which the order checked
    // below depends on.
    advance(1);
    EXPECT_TRUE(store->restoreLastClosed());
    advance(1);
    EXPECT_TRUE(store->restoreLastClosed());
    EXPECT_EQ(idsOf(store->stackItems()), QList<QUuid>({c.id, b.id, a.id})); // restored later, stacked later
    // With no closed capture left the call reports false instead of failing.
    EXPECT_FALSE(store->restoreLastClosed());
    EXPECT_FALSE(store->item(a.id)->closedAt);
}

// The closing order is the reverse of the adding order, so only the saved closing time can pick
// the right capture: the one added first was closed last. The new store has no memory of the
// earlier calls.
TEST_F(CaptureStoreClosing, AfterRelaunchTheLatestClosedComesBack)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    store->close(b.id);
    advance(5);
    store->close(a.id);
    store = makeStore();
    EXPECT_TRUE(store->restoreLastClosed());
    EXPECT_TRUE(store->item(a.id)->isOnStack);
    EXPECT_FALSE(store->item(b.id)->isOnStack);
}

TEST_F(CaptureStoreClosing, RestoreLastClosedSkipsDeletedCaptures)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    store->close(a.id);
    advance(1);
    store->close(b.id);
    // The capture closed last is gone, so the restore has to fall through to the one closed before
    // it.
    store->deleteItems({b.id});
    EXPECT_TRUE(store->restoreLastClosed());
    EXPECT_TRUE(store->item(a.id)->isOnStack);
}

// The limit is 7 days, or 604800 seconds. A capture closed 604801 seconds ago goes and one closed
// 601200 seconds ago stays. A closed record without a closing time is judged by its creation time,
// so 8 days goes and 1 day stays. A capture on the stack stays at any age.
TEST_F(CaptureStoreClosing, PruneRemovesOnlyExpiredClosedCaptures)
{
    const Date now = Date::fromDateTime(clock);
    const auto daysAgo = [&](double days) { return now.addingSeconds(-days * 86400); };
    const auto record = [&](const QString& name, bool onStack, Date created, std::optional<Date> closed) {
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.fileName = name;
        item.createdAt = created;
        item.isOnStack = onStack;
        item.closedAt = closed;
        writeFile(capturePath(name), "x");
        return item;
    };
    const QList<CaptureItem> records = {
        record("month-on-stack.png", true, daysAgo(30), std::nullopt),
        record("closed-7d-1s.png", false, daysAgo(8), now.addingSeconds(-7 * 86400 - 1)),
        record("closed-6d23h.png", false, daysAgo(8), now.addingSeconds(-(6 * 86400 + 23 * 3600))),
        record("undated-8d.png", false, daysAgo(8), std::nullopt),
        record("undated-1d.png", false, daysAgo(1), std::nullopt),
    };
    const CaptureItem& expired = records[1];
    writeFile(store->files().editDocument(expired.id), "{}");
    writeFile(store->files().originalImage(expired.id), "original");
    // The ages are written straight into the index, and the store must be made again to read them.
    writeFile(root + "/index.json", CaptureIndex::encode(records));
    store = makeStore();

    store->prune(7);
    QStringList left;
    for (const CaptureItem& item : store->items())
        left.append(item.fileName);
    EXPECT_EQ(left, QStringList({"month-on-stack.png", "closed-6d23h.png", "undated-1d.png"}));
    // Two captures expire, yet the prune notifies once.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(QFileInfo::exists(capturePath("closed-7d-1s.png")));
    EXPECT_FALSE(QFileInfo::exists(capturePath("undated-8d.png")));
    EXPECT_FALSE(QFileInfo::exists(store->files().editDocument(expired.id)));
    EXPECT_FALSE(QFileInfo::exists(store->files().originalImage(expired.id)));
    EXPECT_TRUE(trash.trashed.isEmpty()); // pruning deletes, it does not trash
    EXPECT_EQ(makeStore()->items(), store->items());
}

TEST_F(CaptureStoreClosing, DeleteTrashesCaptureAndKeptVideoRemovesOtherSidecars)
{
    const CaptureItem video = appendFile("clip.mp4", "movie");
    const QString kept = store->files().originalMovie(video.id);
    const QString document = store->files().editDocument(video.id);
    const QString poster = store->files().poster(video.id);
    const QString originalImage = store->files().originalImage(video.id);
    for (const QString& path : {kept, document, poster, originalImage})
        writeFile(path, "x");
    changes = 0;
    store->deleteItems({video.id});
    // The kept movie goes to the trash after the capture, under its id as file name. The document,
    // poster and original image are removed without passing through the trash.
    EXPECT_EQ(trash.trashed, QStringList({"clip.mp4", video.idText() + ".mp4"}));
    for (const QString& path : {document, poster, originalImage})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(changes, 1);
}

TEST_F(CaptureStoreClosing, DeleteUsesTheFreedesktopTrash)
{
    // Only the notifications are set here, so the fixture's recording trash is not in use and the
    // deletion reaches the trash folder under the test's own data home.
    CaptureStore::Environment environment;
    environment.notifications = &center;
    CaptureStore real(root, environment);
    writeFile(capturePath("shot.png"), encoded(solidImage({4, 4}), "png"));
    const auto item = real.intake().add(capturePath("shot.png"), std::nullopt);
    ASSERT_TRUE(item);
    writeFile(real.files().originalMovie(item->id), "movie");
    real.deleteItems({item->id});

    const QString trashFolder = home.dataHome() + "/Trash";
    EXPECT_TRUE(QFileInfo::exists(trashFolder + "/files/shot.png"));
    EXPECT_TRUE(QFileInfo::exists(trashFolder + "/info/shot.png.trashinfo"));
    EXPECT_TRUE(QFileInfo::exists(trashFolder + "/files/" + item->idText() + ".mp4"));
    // The info file holds the original path percent-encoded with its slashes kept, which is what a
    // file manager needs to put the file back.
    EXPECT_TRUE(readFile(trashFolder + "/info/shot.png.trashinfo").contains("Path=" + QUrl::toPercentEncoding(capturePath("shot.png"), "/")));
    EXPECT_FALSE(QFileInfo::exists(capturePath("shot.png")));
}

TEST_F(CaptureStoreClosing, LaunchCleanUpRemovesLeftoversOnly)
{
    const QString outside = home.path() + "/outside";
    QDir().mkpath(outside);
    writeFile(outside + "/precious.png", "keep");
    QDir().mkpath(captures() + "/.import-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    writeFile(captures() + "/.clipboard-1/payload", "");
    QDir().mkpath(captures() + "/.clipboard-2");
    writeFile(captures() + "/.clipboard-2/payload", "x");
    writeFile(captures() + "/.trim-ABC.mp4", "x");
    writeFile(captures() + "/.mix-ABC.mov", "x");
    writeFile(captures() + "/Kivano shot.png", "x");
    writeFile(captures() + "/.hidden-other", "x");
    // A link with a leftover's name must go as a link; following it would delete the folder it
    // points to.
    ASSERT_TRUE(QFile::link(outside, captures() + "/.import-x"));
    changes = 0;
    store->intake().removeTemporaryFiles();
    // A leading dot is not enough to be removed: the hidden file with an unknown prefix stays
    // beside the visible capture.
    EXPECT_EQ(captureEntries(), QStringList({".hidden-other", "Kivano shot.png"}));
    EXPECT_EQ(readFile(outside + "/precious.png"), "keep");
    EXPECT_EQ(changes, 0);
}

// This folder is shared with other programs, so the name prefix decides what is removed. The
// linked folder's content must survive, while the link itself and the real drop folder with its
// file go.
TEST_F(CaptureStoreClosing, LaunchCleanUpTakesOnlyOurOwnTemporaryEntriesAndFollowsNoLink)
{
    const QString temporary = store->files().temporaryDirectory();
    const QString outside = home.path() + "/outside";
    QDir().mkpath(outside);
    writeFile(outside + "/precious.png", "keep");
    QDir().mkpath(temporary + "/kivano-drop-A");
    writeFile(temporary + "/kivano-cutout-1.png", "x");
    writeFile(temporary + "/kivano-drop-A/dropped.png", "x");
    ASSERT_TRUE(QFile::link(outside, temporary + "/kivano-drop-B"));
    writeFile(temporary + "/someone-else.png", "x");
    store->intake().removeTemporaryFiles();
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"someone-else.png"});
    EXPECT_EQ(readFile(outside + "/precious.png"), "keep");
}
