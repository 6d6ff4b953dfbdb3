/*
 * Checks text recognition and background removal on captures, from the call on ItemActions to the
 * clipboard, the store and the toasts. The fixture's environment answers neither request by
 * itself: it keeps the path and the completion callback, and the test ends the operation by
 * calling that callback with a chosen result. A cut-out is then written on the shared thread pool,
 * so tests wait for its toast before they look at the store. Holding that pool lets a test inspect
 * the state between the end of a removal and the write.
 */
#include "app/stack/ItemActions.h"
#include "app/stack/ItemActionsServices.h"

#include "app/store/StoreFixture.h"
#include "platform/files/FileFaults.h"
#include "platform/module/MediaCalls.h"
#include "support/XSession.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSemaphore>
#include <QThreadPool>

using namespace kivano;
using namespace kivano::test;

namespace {

using Outcome = BackgroundRemover::Outcome;

// Keeps the shared worker pool busy while it lives, so that a cut-out's write waits in its queue.
class HeldWorkers {
public:
    // With a limit of one thread, a single blocked job fills the pool. The constructor waits until
    // that job has started, so work queued afterwards cannot run ahead of it.
    HeldWorkers() : pool_(*QThreadPool::globalInstance()), threads_(pool_.maxThreadCount())
    {
        pool_.setMaxThreadCount(1);
        pool_.start([this] {
            entered_.release();
            gate_.acquire();
        });
        entered_.acquire();
    }
    // Opening the gate ends the blocking job, and the jobs waiting behind it can run. The old
    // thread limit is put back for the tests that follow.
    ~HeldWorkers()
    {
        gate_.release();
        pool_.setMaxThreadCount(threads_);
    }

private:
    // Must stay ahead of threads_, which is initialized from it.
    QThreadPool& pool_;
    int threads_;
    QSemaphore entered_;
    QSemaphore gate_;
};

struct Toast {
    QString text;
    QString symbol;
    double seconds;
};

// Item actions whose recogniser and background remover are stand-ins answered by the test.
class ImageActionsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ItemActions::Environment environment = storeAndToasts();
        // The callback is stored and not called, so the operation stays open until the test
        // answers it.
        environment.recognizeText = [this](const QString& path, TextRecognizer::Completion done) {
            recognised.append(path);
            recognitions.append(std::move(done));
        };
        environment.removeBackground = [this](const QString& path, BackgroundRemover::Completion done) {
            removals.append(path);
            removalDone.append(std::move(done));
        };
        actions = std::make_unique<ItemActions>(std::move(environment));
    }

    // The store, the real clipboard and toasts kept in `toasts`.
    ItemActions::Environment storeAndToasts()
    {
        // The recogniser and the remover stay unset here: SetUp adds its own, and the test without
        // the media module passes this environment to withImageReaders instead.
        ItemActions::Environment environment;
        environment.store = store.get();
        environment.toast = [this](const QString& text, const QString& symbol, double seconds) {
            toasts.append({text, symbol, seconds});
        };
        environment.clipboard = QGuiApplication::clipboard();
        return environment;
    }

    // A screenshot of the given scale added the way a capture is.
    CaptureItem addScaledShot(const QString& name, double dpi)
    {
        // The resolution written into the PNG decides the capture's scale: 144 dpi gives scale 2.
        writeFile(capturePath(name), encoded(solidImage({40, 30}), "png", dpi));
        auto item = store->intake().add(capturePath(name), QStringLiteral("Terminal"));
        EXPECT_TRUE(item);
        advance(1);
        return item.value_or(CaptureItem{});
    }

    CaptureItem appendGif()
    {
        // The record is filled in by hand and appended directly, without the intake, so size and
        // scale have to be given here.
        writeFile(capturePath("anim.gif"), gifBytes({8, 8}));
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.fileName = "anim.gif";
        item.pixelWidth = item.pixelHeight = 8;
        item.scale = 1;
        store->append(item);
        return item;
    }

    // A 12 by 10 image, transparent but for a 6 by 6 square from (3, 2) to (8, 7). Pixel (0, 0)
    // therefore checks the transparency and (5, 5) the colour.
    static Outcome cutOut()
    {
        QImage image(12, 10, QImage::Format_RGBA8888);
        image.fill(Qt::transparent);
        for (int y = 2; y < 8; ++y)
            for (int x = 3; x < 9; ++x)
                image.setPixelColor(x, y, QColor(200, 40, 40));
        return {Outcome::Kind::image, image};
    }

    // Hidden entries count too, so an empty list means that nothing at all was left behind.
    QStringList temporaryEntries() const
    {
        return QDir(store->files().temporaryDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QStringList toastTexts() const
    {
        QStringList texts;
        for (const Toast& toast : toasts)
            texts << toast.text;
        return texts;
    }

    QList<Toast> toasts;
    // Paths and callbacks are appended together: removals[1] and removalDone[1] belong to the same
    // request, and the same holds for the recognitions.
    QStringList recognised;
    QList<TextRecognizer::Completion> recognitions;
    QStringList removals;
    QList<BackgroundRemover::Completion> removalDone;
    std::unique_ptr<ItemActions> actions;
};

} // namespace

TEST_F(ImageActionsTest, TextOfAnImageCaptureGoesToTheClipboard)
{
    const CaptureItem shot = addShot();
    QGuiApplication::clipboard()->setText("before");
    actions->recognizeText(shot.id);
    ASSERT_EQ(recognised, QStringList{store->files().fileURL(shot)});
    EXPECT_TRUE(toasts.isEmpty());
    // The outer white space is trimmed and the blank line inside is kept. The toast counts only
    // lines with text, so the three copied lines are reported as 2.
    recognitions[0]({"  안녕 Kivano\n\nsecond line \n"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("안녕 Kivano\n\nsecond line"));
    EXPECT_EQ(toastTexts(), QStringList{"텍스트 2줄을 복사했습니다"});
}

TEST_F(ImageActionsTest, TextRecognitionRefusesOtherKindsAndReportsMissingLanguageData)
{
    const CaptureItem gif = appendGif();
    actions->recognizeText(gif.id);
    // An unknown id is ignored without a word, so the single toast below comes from the GIF.
    actions->recognizeText(QUuid::createUuid());
    EXPECT_TRUE(recognised.isEmpty());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, QString("동영상·GIF에서는 텍스트를 추출할 수 없습니다"));
    EXPECT_EQ(toasts[0].symbol, QString("film"));

    toasts.clear();
    QGuiApplication::clipboard()->setText("kept");
    actions->recognizeText(addShot().id);
    // An answer without text must not empty the clipboard, and the engine's state selects the
    // message about missing data.
    recognitions[0]({QString(), TextRecognizer::Engine::noLanguageData});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));
    EXPECT_EQ(toastTexts(), QStringList{"텍스트 인식 데이터(tesseract-ocr-kor, tesseract-ocr-eng)가 없습니다"});
}

// Without the media module the action reads nothing and says that text recognition is not
// available, not that its language data are missing; the clipboard keeps what it held.
TEST_F(ImageActionsTest, TextRecognitionWithoutTheMediaModuleSaysItIsNotAvailable)
{
    // The environment holds only a raw pointer to it, so it is declared before the actions and
    // outlives them.
    const std::unique_ptr<MediaCalls> withoutModule = MediaCalls::unavailable();
    ItemActions::Environment environment = storeAndToasts();
    environment.media = withoutModule.get();
    ItemActions withoutReaders(withImageReaders(std::move(environment)));
    QGuiApplication::clipboard()->setText("kept");
    withoutReaders.recognizeText(addShot().id);
    ASSERT_TRUE(waitUntil([this] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{"텍스트 인식을 쓸 수 없습니다"});
    EXPECT_EQ(toasts[0].symbol, QString("exclamationmark.triangle.fill"));
    EXPECT_EQ(toasts[0].seconds, 3);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));
}

TEST_F(ImageActionsTest, ACutOutOfADoubleResolutionShotIsStoredAsANewCaptureAtItsScale)
{
    const CaptureItem source = addScaledShot("source.png", 144);
    ASSERT_EQ(source.scale, 2);
    actions->removeBackground(source.id);
    ASSERT_EQ(removals, QStringList{store->files().fileURL(source)});
    // The cut-out is 12 by 10 while the source is 40 by 30. The stored size has to come from the
    // result, and only the scale and the source app from the source.
    removalDone[0](cutOut());
    ASSERT_TRUE(waitUntil([this] { return !toasts.isEmpty(); }));

    EXPECT_EQ(toastTexts(), QStringList{"배경을 제거했습니다"});
    EXPECT_EQ(toasts[0].symbol, QString("person.and.background.dotted"));
    ASSERT_EQ(store->items().size(), 2);
    const CaptureItem made = store->items().last();
    EXPECT_EQ(made.scale, 2);
    EXPECT_EQ(made.sourceApp, QString("Terminal"));
    EXPECT_TRUE(made.fileName.endsWith("@2x.png")) << made.fileName.toStdString();
    EXPECT_TRUE(made.isOnStack);
    const QImage written(store->files().fileURL(made));
    EXPECT_EQ(written.size(), QSize(12, 10));
    // PNG stores whole dots per metre: 144 dpi becomes 5669, which reads back as about 143.99,
    // hence the tolerance.
    EXPECT_NEAR(written.dotsPerMeterX() * 0.0254, 144, 0.5);
    EXPECT_EQ(written.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(written.pixelColor(5, 5), QColor(200, 40, 40));
    EXPECT_EQ(store->item(source.id), source); // the source stays as it was
    EXPECT_TRUE(temporaryEntries().isEmpty());
}

// The file being written lives in a folder of its own that only this program can enter, made
// for it alone: no name another program set up beforehand is ever written through.
TEST_F(ImageActionsTest, ACutOutIsWrittenInAPrivateFolderMadeForIt)
{
    const CaptureItem shot = addShot();
    actions->removeBackground(shot.id);
    {
        // While the pool is held, the write cannot start, so the folder seen here was made at the
        // end of the removal and is not yet cleaned up.
        const HeldWorkers held;
        removalDone[0](cutOut());
        const QStringList waiting = temporaryEntries();
        ASSERT_EQ(waiting.size(), 1);
        EXPECT_TRUE(waiting[0].startsWith("kivano-cutout-")) << waiting[0].toStdString();
        const QFileInfo folder(store->files().temporaryDirectory() + "/" + waiting[0]);
        EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
        // Qt reports the current user's rights as extra flags. With those removed, the rest must
        // be exactly 0700, with nothing for group or others.
        EXPECT_EQ(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The block above has ended and freed the pool, so the write can now finish. Waiting inside it
    // would never succeed.
    ASSERT_TRUE(waitUntil([this] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{"배경을 제거했습니다"});
    EXPECT_EQ(store->items().size(), 2);
    EXPECT_TRUE(temporaryEntries().isEmpty());
}

// The cut-out's name is taken when the removal ends: another writer that comes while the image is
// written gets the next name, and the cut-out still gets its own.
TEST_F(ImageActionsTest, ACutOutHoldsItsNameWhileItIsWritten)
{
    const CaptureItem shot = addShot();
    // Listed before the removal, so that the difference afterwards is the one name the cut-out has
    // taken.
    const QStringList before = captureEntries();
    actions->removeBackground(shot.id);
    QString held;
    {
        const HeldWorkers workers;
        // The name is held by an entry in the captures folder, which appears before the image is
        // written.
        removalDone[0](cutOut());
        QStringList added = captureEntries();
        for (const QString& name : before)
            added.removeOne(name);
        ASSERT_EQ(added.size(), 1);
        held = added[0];
        // Asks for the same base name as a second writer would. It must get a different file and
        // not the one being held.
        const auto other = reserveUniqueURL(captures(), QFileInfo(held).completeBaseName(), "png");
        ASSERT_TRUE(other);
        EXPECT_NE(*other, capturePath(held));
    }
    ASSERT_TRUE(waitUntil([this] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{"배경을 제거했습니다"});
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items().last().fileName, held);
    EXPECT_EQ(QImage(capturePath(held)).size(), QSize(12, 10));
}

TEST_F(ImageActionsTest, OneRemovalPerCaptureAtATime)
{
    const CaptureItem shot = addShot();
    actions->removeBackground(shot.id);
    // The first removal is still unanswered, so this call is dropped and shows no toast.
    actions->removeBackground(shot.id);
    ASSERT_EQ(removals.size(), 1);

    // A removal that found nothing lets the user try again.
    removalDone[0]({Outcome::Kind::noSubject, {}});
    actions->removeBackground(shot.id);
    EXPECT_EQ(removals.size(), 2);
    // A failure clears the mark on the capture just as an empty result does, so the third request
    // goes through.
    removalDone[1]({Outcome::Kind::failed, {}});
    actions->removeBackground(shot.id);
    EXPECT_EQ(removals.size(), 3);

    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0].text, QString("피사체를 찾지 못했습니다"));
    EXPECT_EQ(toasts[0].symbol, QString("person.and.background.dotted"));
    EXPECT_EQ(toasts[0].seconds, 1.6);
    EXPECT_EQ(toasts[1].text, QString("배경을 제거하지 못했습니다"));
    EXPECT_EQ(toasts[1].symbol, QString("exclamationmark.triangle.fill"));
    EXPECT_EQ(toasts[1].seconds, 3);
    EXPECT_EQ(store->items().size(), 1);
}

TEST_F(ImageActionsTest, RemovalOnlyForImageCapturesThatExist)
{
    // Neither call shows a toast, unlike text recognition, which explains its refusal of a GIF.
    actions->removeBackground(appendGif().id);
    actions->removeBackground(QUuid::createUuid());
    EXPECT_TRUE(removals.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(ImageActionsTest, ACutOutThatCannotBeWrittenLeavesNoFileAndNoCapture)
{
    const CaptureItem shot = addShot();
    const QStringList before = captureEntries();
    actions->removeBackground(shot.id);
    {
        // Makes writing fail with ENOSPC, as on a full disk. The wait stays inside the block
        // because the write runs on another thread and the fault must still be in place when it
        // does.
        const FileFaults::Injected full({FileFaults::Step::write, 100, ENOSPC});
        removalDone[0](cutOut());
        ASSERT_TRUE(waitUntil([this] { return !toasts.isEmpty(); }));
    }
    EXPECT_EQ(toastTexts(), QStringList{"배경을 제거하지 못했습니다"});
    EXPECT_EQ(store->items().size(), 1);
    // The name taken at the end of the removal has to be given back too, or an entry without a
    // capture would remain in the folder.
    EXPECT_EQ(captureEntries(), before);
    EXPECT_TRUE(temporaryEntries().isEmpty());
    // A failed write also ends the removal, so the same capture can be tried again.
    actions->removeBackground(shot.id);
    EXPECT_EQ(removals.size(), 2);
}
