/*
 * Checks how a drag offered to the stack is classified, taken in and reported. ImageDrop::payload
 * decides whether an offer carries files, image data or a promise, and ImageDrop::accept brings
 * files and image data into the store. Promised files come later, through a PromiseDrop that
 * counts deliveries and failures and imports once all are accounted for or its deadline passes.
 * Toasts are kept in a list, so a test can check that the user is told once and with the right
 * count. The last test sends Qt drag events to a card and the footer.
 */
#include "app/stack/ImageDrop.h"
#include "app/stack/ItemActions.h"

#include "app/stack/StackRig.h"
#include "app/store/StoreFixture.h"
#include "support/XSession.h"

#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>

#include <sys/stat.h>

using namespace kivano;
using namespace kivano::test;

namespace {

using Payload = ImageDrop::Payload;

class ImageDropTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ItemActions::Environment environment;
        environment.store = store.get();
        environment.toast = [this](const QString& text, const QString&, double) { toasts << text; };
        environment.clipboard = QGuiApplication::clipboard();
        actions = std::make_unique<ItemActions>(std::move(environment));
        files = home.path() + "/dragged";
        QDir().mkpath(files);
    }

    // Writes a complete 6 by 4 PNG, because files that are accepted here get opened and must
    // decode.
    QUrl png(const QString& name)
    {
        writeFile(files + "/" + name, encoded(solidImage({6, 4}), "png"));
        return QUrl::fromLocalFile(files + "/" + name);
    }
    QUrl text(const QString& name)
    {
        writeFile(files + "/" + name, "words, not pixels");
        return QUrl::fromLocalFile(files + "/" + name);
    }

    static std::unique_ptr<QMimeData> withURLs(const QList<QUrl>& urls)
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }
    static std::unique_ptr<QMimeData> withData(const QString& type, const QByteArray& bytes)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(type, bytes);
        return data;
    }

    // A promise drop into a fresh folder of its own.
    PromiseDrop* promiseDrop(int total, int taken, int expected, int deadlineMs = 600'000)
    {
        // A new number for each drop keeps the folders apart, since a drop removes its folder when
        // it is finished.
        const QString folder = home.path() + QString("/drop-%1").arg(++drops);
        QDir().mkpath(folder);
        // The counts are the promises offered, those taken and the files expected from them: 2, 2,
        // 6 means two sources with three files each, and 23, 20, 20 leaves three promises out. The
        // default deadline of ten minutes stays out of the way of tests that do not set their own.
        return new PromiseDrop(*actions, folder, total, taken, expected, deadlineMs, actions.get());
    }
    // The file must be complete before it is reported, because the last report starts the import
    // within the same call.
    static QString deliver(PromiseDrop& drop, const QString& name)
    {
        const QString path = drop.folder() + "/" + name;
        writeFile(path, encoded(solidImage({5, 5}), "png"));
        drop.delivered(path);
        return path;
    }

    QString files;
    QStringList toasts;
    int drops = 0;
    std::unique_ptr<ItemActions> actions;
};

} // namespace

TEST_F(ImageDropTest, DragsAreClassifiedByWhatTheyCarry)
{
    QList<QUrl> twentyTexts;
    for (int i = 0; i < 20; ++i)
        twentyTexts << text(QString("note%1.txt").arg(i));
    // Opening a FIFO for reading blocks until a writer comes. Classification would hang on this
    // one if it opened whatever has an image's name.
    const QString fifo = files + "/pipe.png";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A promise is an offer with the direct save type. Its file does not exist yet, so the
    // proposed name is the only hint of its kind.
    auto promise = [](const QByteArray& fallback) { return withData("XdndDirectSave0", fallback); };
    auto image = std::make_unique<QMimeData>();
    image->setImageData(solidImage({3, 3}));

    // The cases fix these rules: one image among the first twenty files is enough, and the 21st is
    // not considered. Drags from inside are refused whatever they carry. Among promises, a missing
    // name or an unknown suffix is let through, while a name known to be text is not.
    const struct {
        const char* what;
        std::unique_ptr<QMimeData> offer;
        bool fromInside;
        std::optional<QString> proposedName;
        std::optional<Payload> payload;
    } cases[] = {
        {"an image file", withURLs({png("a.png")}), false, {}, Payload::files},
        {"the same from a card of ours", withURLs({png("b.png")}), true, {}, std::nullopt},
        {"a text file", withURLs({text("a.txt")}), false, {}, std::nullopt},
        {"a folder", withURLs({QUrl::fromLocalFile(files)}), false, {}, std::nullopt},
        {"the twentieth file is an image", withURLs(twentyTexts.first(19) + QList{png("c.png")}), false, {}, Payload::files},
        {"only the 21st is an image", withURLs(twentyTexts + QList{png("d.png")}), false, {}, std::nullopt},
        {"a FIFO beside an image", withURLs({QUrl::fromLocalFile(fifo), png("e.png")}), false, {}, Payload::files},
        {"a web address of an image", withURLs({QUrl("https://example.com/cat.png")}), false, {}, std::nullopt},
        {"PNG bytes", withData("image/png", encoded(solidImage({2, 2}), "png")), false, {}, Payload::imageData},
        {"an image object", std::move(image), false, {}, Payload::imageData},
        {"plain text", withData("text/plain", "hello"), false, {}, std::nullopt},
        {"a promise without a name", promise({}), false, {}, Payload::promise},
        {"a promised picture", promise({}), false, QString("shot.png"), Payload::promise},
        {"a promised unknown kind", promise({}), false, QString("thing.zzqx"), Payload::promise},
        {"a promised text file", promise({}), false, QString("notes.txt"), std::nullopt},
        {"a promise from inside", promise({}), true, QString("shot.png"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageDrop::payload(*c.offer, c.fromInside, c.proposedName), c.payload) << c.what;
}

TEST_F(ImageDropTest, DroppedFilesOpenTwentyAtATime)
{
    QList<QUrl> urls;
    for (int i = 0; i < 25; ++i)
        urls << png(QString("image%1.png").arg(i));
    const auto offer = withURLs(urls);
    // The drop counts as accepted although only part of it is opened. The files are on the stack
    // when the call returns, with no wait.
    EXPECT_TRUE(ImageDrop::accept(*offer, Payload::files, *actions, *store));
    ASSERT_EQ(store->stackItems().size(), 20);
    EXPECT_EQ(store->stackItems().first().sourceApp, QString("파일"));
    // 25 files less the 20 opened leaves the 5 named in the toast.
    EXPECT_EQ(toasts, QStringList{"한 번에 20장까지 엽니다. 5장은 열지 않았습니다"});
}

TEST_F(ImageDropTest, DroppedImageDataBecomesOnePngCaptureOrOneFailureToast)
{
    // A BMP goes in, so the .png name checked below shows that the image was encoded again and not
    // stored as it came.
    const auto image = withData("image/bmp", encoded(solidImage({7, 3}), "bmp"));
    EXPECT_TRUE(ImageDrop::accept(*image, Payload::imageData, *actions, *store));
    // Decoded and encoded off the GUI thread: the capture arrives through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->stackItems().size() == 1; }, 60000));
    const CaptureItem added = store->stackItems().first();
    EXPECT_TRUE(added.fileName.endsWith(".png"));
    EXPECT_EQ(added.sourceApp, QString("파일"));
    EXPECT_EQ(QImage(store->files().fileURL(added)).size(), QSize(7, 3));
    EXPECT_TRUE(toasts.isEmpty());

    // One refused by its header at once, one whose pixels fail to decode once it is tried.
    const QByteArray png = encoded(solidImage({64, 64}), "png");
    for (const QByteArray& data : {QByteArray("not a picture at all"), png.left(png.size() / 2)}) {
        toasts.clear();
        const auto broken = withData("image/png", data);
        // Broken data is accepted as well: true means that the drop was taken, and the failure is
        // reported only by the toast.
        EXPECT_TRUE(ImageDrop::accept(*broken, Payload::imageData, *actions, *store));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !toasts.isEmpty(); }, 60000));
        // The one capture is the picture added above, so neither broken offer left anything in the
        // store.
        EXPECT_EQ(store->stackItems().size(), 1);
        EXPECT_EQ(toasts, QStringList{"이미지를 열지 못했습니다"});
    }
}

TEST_F(ImageDropTest, PromisedFilesAreImportedOnceAllAreInAndTheirFolderGoes)
{
    // Two sources of three files each; one delivery fails.
    PromiseDrop* drop = promiseDrop(2, 2, 6);
    QSignalSpy finished(drop, &PromiseDrop::finishedImporting);
    const QString folder = drop->folder();
    // With five of six files in, nothing may be imported yet.
    for (int i = 0; i < 5; ++i) {
        deliver(*drop, QString("p%1.png").arg(i));
        EXPECT_TRUE(store->stackItems().isEmpty());
    }
    // A failure counts as an answer too. It is the sixth, so the import runs inside this call and
    // the checks below need no wait.
    drop->failed();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store->stackItems().size(), 5);
    EXPECT_EQ(toasts, QStringList{"이미지를 열지 못했습니다"});
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The drop folder may hold the only copy of what was dropped: it goes once the store's copies
// are on the disk.
TEST_F(ImageDropTest, PromisedFilesGoOnlyOnceTheirCopiesAreOnTheDisk)
{
    // Atomic because a worker thread writes it and the test reads it on the GUI thread.
    std::atomic<bool> folderKept{false};
    QString folder;
    auto ops = CaptureIndex::FileOps::system();
    // Wraps the real sync, so the copies are still written out while the hook looks at the drop
    // folder at that moment. Calls on the GUI thread pass straight through.
    ops.syncFiles = [&, sync = ops.syncFiles](const QStringList& files, const QStringList& folders) {
        if (QThread::currentThread() != qApp->thread()) {
            QThread::msleep(300); // a removal that does not wait has long happened by now
            folderKept = QFileInfo::exists(folder);
        }
        return sync(files, folders);
    };
    // The actions point to the old store, so they must go before it is replaced. New ones are then
    // built on the store that has the hook.
    actions.reset();
    store = makeStore(ops);
    ItemActions::Environment environment;
    environment.store = store.get();
    environment.toast = [this](const QString& text, const QString&, double) { toasts << text; };
    actions = std::make_unique<ItemActions>(std::move(environment));
    PromiseDrop* drop = promiseDrop(1, 1, 1);
    folder = drop->folder();
    // This is the only file expected, so the import runs here. The call returns after the sync has
    // finished and the folder is gone, which is why the checks follow at once.
    deliver(*drop, "p.png");
    EXPECT_TRUE(folderKept);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(store->stackItems().size(), 1);
}

TEST_F(ImageDropTest, ThePromiseDeadlineImportsWhatCameAndFinishesOnce)
{
    // Three files are expected within 50 ms and one comes, so only the deadline can finish this
    // drop.
    PromiseDrop* drop = promiseDrop(1, 1, 3, 50);
    QSignalSpy finished(drop, &PromiseDrop::finishedImporting);
    deliver(*drop, "early.png");
    ASSERT_TRUE(waitUntil([drop] { return drop->isFinished(); }));
    EXPECT_EQ(store->stackItems().size(), 1);
    EXPECT_TRUE(toasts.isEmpty()); // files still missing at the deadline count nowhere

    // Written outside the drop folder, because a finished drop takes that folder away.
    const QString late = home.path() + "/late.png";
    writeFile(late, encoded(solidImage({5, 5}), "png"));
    // The drop is still used after it has finished, so it must outlive that moment. Late answers
    // may neither import a file nor signal a second time.
    drop->delivered(late);
    drop->failed();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store->stackItems().size(), 1);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(ImageDropTest, PromisesPastTheFirstTwentyAreReportedAsSkipped)
{
    // Of 23 promises 20 are taken, so three are left out before a file arrives.
    PromiseDrop* drop = promiseDrop(23, 20, 20);
    for (int i = 0; i < 19; ++i)
        deliver(*drop, QString("p%1.png").arg(i));
    // This is the twentieth answer. It counts as delivered and starts the import, but the file
    // cannot be decoded.
    const QString broken = drop->folder() + "/broken.png";
    writeFile(broken, "no pixels");
    drop->delivered(broken);
    EXPECT_EQ(store->stackItems().size(), 19);
    // The three promises not taken and the unreadable file add up to 4 in one toast. When no
    // promise is left out, a failure gets the plain failure text instead.
    EXPECT_EQ(toasts, QStringList{"한 번에 20장까지 엽니다. 4장은 열지 않았습니다"});
}

namespace {

// Sends one drag over a widget the way Qt delivers an outside drag: enter, then leave or drop.
bool dragEnter(QWidget& widget, const QMimeData& offer)
{
    // Qt creates drop events as ignored, so true here means that the widget itself accepted the
    // drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &offer, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &enter);
    return enter.isAccepted();
}

bool drop(QWidget& widget, const QMimeData& offer)
{
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &offer, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

} // namespace

TEST(ImageDropTargets, CardsAndTheFooterHighlightWhatTheyTakeAndAddIt)
{
    StackRig rig;
    const CaptureItem shot = rig.addShot("shot.png");
    CardView card(shot, *rig.store, *rig.actions);
    StackFooterView footer(*rig.store, *rig.actions, [] {});
    const QString picture = rig.home.path() + "/dropped.png";
    writeFile(picture, encoded(solidImage({9, 9}), "png"));
    const QString note = rig.home.path() + "/note.txt";
    writeFile(note, "text");

    QMimeData image;
    image.setUrls({QUrl::fromLocalFile(picture)});
    QMimeData words;
    words.setUrls({QUrl::fromLocalFile(note)});
    QMimeData ours;
    // The same picture as in the accepted offer. Only the added internal type tells the two apart.
    ours.setUrls({QUrl::fromLocalFile(picture)});
    ours.setData("application/x-kivano-internal-drag", {});

    EXPECT_TRUE(dragEnter(card, image));
    EXPECT_TRUE(card.isDropTarget());
    EXPECT_EQ(card.borderWidth(), 4);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_FALSE(card.isDropTarget());
    EXPECT_LT(card.borderWidth(), 4);

    // The footer also gets a drop after refusing the enter, which shows that it judges the offer
    // again at the drop and does not rely on the enter alone.
    for (const QMimeData* refused : {&words, &ours}) {
        EXPECT_FALSE(dragEnter(card, *refused));
        EXPECT_FALSE(card.isDropTarget());
        EXPECT_FALSE(dragEnter(footer, *refused));
        EXPECT_FALSE(footer.isDropTarget());
        EXPECT_FALSE(drop(footer, *refused));
    }
    EXPECT_EQ(rig.store->items().size(), 1);

    EXPECT_TRUE(dragEnter(footer, image));
    EXPECT_TRUE(footer.isDropTarget());
    EXPECT_TRUE(drop(footer, image));
    // No leave event follows a drop, so the drop itself has to end the highlight.
    EXPECT_FALSE(footer.isDropTarget());
    ASSERT_EQ(rig.store->items().size(), 2);
    EXPECT_EQ(rig.store->items().last().fileName, QString("dropped.png"));
}
