#include "StoreFixture.h"

#include "app/services/Toast.h"
#include "app/widgets/HUDPanel.h"
#include "platform/files/FileFaults.h"
#include "support/CapturedOutput.h"

#include <QLabel>
#include <QMimeData>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <thread>

using namespace kivano;
using namespace kivano::test;

namespace {

CaptureIndex::Decoded decodedIndex(const QByteArray& bytes)
{
    const auto decoded = CaptureIndex::decode(bytes);
    EXPECT_TRUE(decoded);
    return decoded.value_or(CaptureIndex::Decoded{});
}

} // namespace

// Opened images whose background sync is held at its start until the test lets it go.
class CaptureStoreSyncing : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        shot = addShot();
        for (const char* name : {"p.png", "q.png"})
            writeFile(home.path() + "/" + name, encoded(solidImage({8, 6}), "png"));
    }
    void TearDown() override
    {
        // A failed check must not leave the store's destructor waiting on a closed gate.
        gate.release(100);
        store.reset();
    }

    void holdSyncs()
    {
        auto ops = CaptureIndex::FileOps::system();
        // Only the background sync is held: an add on this thread syncs its folder too.
        ops.syncFiles = [this, sync = ops.syncFiles](const QStringList& files, const QStringList& folders) {
            if (QThread::currentThread() != qApp->thread()) {
                entered.release();
                gate.acquire();
            }
            return sync(files, folders);
        };
        store = makeStore(ops);
        changes = 0;
    }
    // Opens the gate from another thread once the sync has begun, while this one blocks.
    std::thread releaseOnceSyncing()
    {
        return std::thread([this] {
            entered.acquire();
            gate.release();
        });
    }

    QList<CaptureItem> importTwo()
    {
        QList<CaptureItem> imported;
        for (const auto& result : store->intake().importFiles({home.path() + "/p.png", home.path() + "/q.png"}, std::nullopt, true)) {
            EXPECT_TRUE(result);
            if (result)
                imported.append(*result);
        }
        return imported;
    }
    QStringList indexedNames() const
    {
        QStringList names;
        for (const CaptureItem& record : decodedIndex(indexBytes()).records)
            names << record.fileName;
        return names;
    }

    // A photo as an image viewer copies it.
    const QMimeData* jpegOffer()
    {
        offer.setData("image/jpeg", encoded(solidImage({30, 20}), "jpeg"));
        return &offer;
    }

    CaptureItem shot;
    QMimeData offer;
    QSemaphore entered;
    QSemaphore gate;
};

// The cards show at once; the index names the copies only once they are on the disk, and every
// save meanwhile leaves them out.
TEST_F(CaptureStoreSyncing, IndexNamesImportsOnlyOnceTheirSyncIsDone)
{
    holdSyncs();
    const QList<CaptureItem> imported = importTwo();
    ASSERT_EQ(imported.size(), 2);
    EXPECT_EQ(store->items().size(), 3);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(captureEntries(), QStringList({"p.png", "q.png", "shot.png"}));
    EXPECT_EQ(indexedNames(), QStringList{"shot.png"});

    store->close(shot.id);
    const CaptureIndex::Decoded closed = decodedIndex(indexBytes());
    ASSERT_EQ(closed.records.size(), 1);
    EXPECT_FALSE(closed.records[0].isOnStack);
    const auto pasted = store->intake().addImageData(encoded(solidImage({4, 4}), "png"), "png", std::nullopt);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(indexedNames(), QStringList({"shot.png", pasted->fileName}));

    gate.release();
    // The completion arrives through the event loop, as in the running program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return indexedNames().size() == 4; }, 60000));
    EXPECT_EQ(indexedNames(), QStringList({"shot.png", "p.png", "q.png", pasted->fileName}));
    EXPECT_EQ(makeStore()->items(), store->items());
}

// A pasted picture is decoded and encoded on the queue behind the held sync: the paste returns
// at once, the GUI thread goes on, and the capture arrives through the event loop.
TEST_F(CaptureStoreSyncing, PastedImagesAreEncodedOffTheGuiThread)
{
    holdSyncs();
    importTwo();
    const QMimeData* offer = jpegOffer();
    std::optional<Expected<CaptureItem, CaptureIntake::AddError>> added;
    store->intake().addFromPasteboard(*offer, [&](const auto& result) { added = result; });
    EXPECT_FALSE(added);
    QCoreApplication::processEvents();
    EXPECT_FALSE(added);
    EXPECT_EQ(store->items().size(), 3);

    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.has_value(); }, 60000));
    ASSERT_TRUE(*added);
    EXPECT_TRUE((*added)->fileName.endsWith(".png"));
    EXPECT_EQ(QImage(store->files().fileURL(**added), "png").size(), QSize(30, 20));
    EXPECT_EQ(store->items().last(), **added);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indexedNames().contains((*added)->fileName); }, 60000));
}

// Quitting and the store's end block until the copies are on the disk and the pasted picture is
// encoded, then index them.
TEST_F(CaptureStoreSyncing, QuitAndDestructionWaitForThePendingSync)
{
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<CaptureStore>&)> end;
    } cases[] = {
        {"quit", [](auto& made) { made->intake().waitForSyncs(); }},
        {"destruction", [](auto& made) { made.reset(); }},
    };
    for (const auto& c : cases) {
        holdSyncs();
        const QList<CaptureItem> imported = importTwo();
        ASSERT_EQ(imported.size(), 2) << c.name;
        std::optional<Expected<CaptureItem, CaptureIntake::AddError>> pasted;
        store->intake().addFromPasteboard(*jpegOffer(), [&](const auto& result) { pasted = result; });
        std::thread releaser = releaseOnceSyncing();
        c.end(store);
        releaser.join();
        EXPECT_TRUE(indexedNames().contains(imported[0].fileName)) << c.name;
        EXPECT_TRUE(indexedNames().contains(imported[1].fileName)) << c.name;
        ASSERT_TRUE(pasted && *pasted) << c.name;
        EXPECT_TRUE(indexedNames().contains((*pasted)->fileName)) << c.name;
        store = makeStore();
        EXPECT_TRUE(store->item(imported[1].id)) << c.name;
    }
}

// The disk refuses the copies or their names: those imports leave the list and the folder, the
// user is told, the index stays as it was, and what was opened before stays.
TEST_F(CaptureStoreSyncing, FailedSyncTakesTheImportsOutAndReportsThem)
{
    writeFile(home.path() + "/r.png", encoded(solidImage({5, 5}), "png"));
    ASSERT_TRUE(store->intake().importFile(home.path() + "/r.png", std::nullopt, true));
    store->intake().waitForSyncs();
    const QByteArray index = indexBytes();
    const FileFaults::Fault faults[] = {{FileFaults::Step::sync, 0, EIO}, {FileFaults::Step::folderSync, 0, ENOSPC}};
    for (const FileFaults::Fault& fault : faults) {
        const std::string step = fault.step == FileFaults::Step::sync ? "copies" : "folder";
        changes = 0;
        importFailures.clear();
        const LoggedLines log;
        {
            const FileFaults::Injected injected(fault);
            EXPECT_EQ(importTwo().size(), 2) << step;
            EXPECT_EQ(store->items().size(), 4) << step;
            store->intake().waitForSyncs();
        }
        EXPECT_EQ(store->items().size(), 2) << step;
        EXPECT_EQ(captureEntries(), QStringList({"r.png", "shot.png"})) << step;
        EXPECT_EQ(indexBytes(), index) << step;
        EXPECT_EQ(changes, 3) << step;
        EXPECT_EQ(importFailures, QList<int>{2}) << step;
        const QString error = QString::fromLocal8Bit(std::strerror(fault.error));
        EXPECT_TRUE(log.lines().contains("importing an image failed: cannot sync the copies: " + error))
            << step << ": " << log.lines().join("\n").toStdString();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(store->items().size(), 2);
    EXPECT_EQ(makeStore()->items(), store->items());
}

// Without a hook of its own the store tells the user with the opening's failure toast.
TEST_F(CaptureStoreSyncing, FailedSyncShowsTheOpeningsToast)
{
    const struct {
        QStringList files;
        QString text;
    } cases[] = {
        {{"p.png"}, QStringLiteral("이미지를 열지 못했습니다")},
        {{"p.png", "q.png"}, QStringLiteral("이미지 2장을 열지 못했습니다")},
    };
    for (const auto& c : cases) {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        CaptureStore plain(root, environment);
        QStringList paths;
        for (const QString& name : c.files)
            paths << home.path() + "/" + name;
        const FileFaults::Injected injected({FileFaults::Step::sync, 0, EIO});
        plain.intake().importFiles(paths, std::nullopt, true);
        plain.intake().waitForSyncs();
        ASSERT_TRUE(Toast::panel());
        EXPECT_EQ(Toast::panel()->findChild<QLabel*>(QStringLiteral("toastText"))->text(), c.text);
    }
}

// The index cannot be written once the copies are synced: the captures stay, the failed save is
// shown as any other, and the next save names them.
TEST_F(CaptureStoreSyncing, IndexWriteAfterTheSyncThatFailsKeepsTheImports)
{
    const QByteArray index = indexBytes();
    importTwo();
    {
        const FileFaults::Injected injected({FileFaults::Step::write, 0, ENOSPC});
        store->intake().waitForSyncs();
    }
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(indexSaveToasts, 1);
    EXPECT_TRUE(importFailures.isEmpty());
    EXPECT_EQ(store->items().size(), 3);
    EXPECT_TRUE(store->saveIfPending());
    EXPECT_EQ(indexedNames(), QStringList({"shot.png", "p.png", "q.png"}));
}

// Deleting a capture whose copy is still being synced waits for the sync, then trashes it: no
// record of it comes back, in memory or in the index.
TEST_F(CaptureStoreSyncing, DeletingAnUnsyncedImportLeavesNoStrayRecord)
{
    trash.takesFilesAway = true;
    holdSyncs();
    const QList<CaptureItem> imported = importTwo();
    ASSERT_EQ(imported.size(), 2);
    std::thread releaser = releaseOnceSyncing();
    store->deleteItems({imported[0].id});
    releaser.join();
    store->intake().waitForSyncs();
    EXPECT_EQ(trash.trashed, QStringList{"p.png"});
    EXPECT_EQ(captureEntries(), QStringList({"q.png", "shot.png"}));
    EXPECT_FALSE(store->item(imported[0].id));
    EXPECT_EQ(indexedNames(), QStringList({"shot.png", "q.png"}));
    EXPECT_EQ(makeStore()->items(), store->items());
}
