/*
 * Exercises the ways pictures and other contents enter the stack through ItemActions: a list of
 * file URLs, the clipboard and the panel for choosing images. Helpers write real PNG files, or
 * plain text under a .png name, into the fixture's home folder. openImages returns the captures it
 * made, while its toasts and preview requests arrive through callbacks that fill members. The
 * tests compare that result with the store and the recorded calls.
 */
#include "app/stack/ItemActions.h"

#include "app/store/StoreFixture.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QGuiApplication>
#include <QMimeData>

using namespace kivano;
using namespace kivano::test;

namespace {

class OpenImagesTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ItemActions::Environment environment;
        environment.store = store.get();
        environment.toast = [this](const QString& text, const QString& symbol, double seconds) {
            // Flattens a toast into "text|symbol|seconds", so one string comparison covers all
            // three; 3.0 is printed as "3" and 1.6 as "1.6".
            toasts << QStringLiteral("%1|%2|%3").arg(text, symbol).arg(seconds);
        };
        environment.clipboard = QGuiApplication::clipboard();
        environment.isBusy = [this] { return busy; };
        // Each callback adds one list, so the size of previews counts requests, not images.
        environment.previewOpened = [this](const QList<CaptureItem>& opened) { previews.append(opened); };
        actions = std::make_unique<ItemActions>(std::move(environment));
        // The clipboard is shared by the whole process. Without clearing it, contents left by an
        // earlier test would break the check for an empty clipboard.
        QGuiApplication::clipboard()->clear();
    }

    QUrl image(const QString& name)
    {
        const QString path = home.path() + "/" + name;
        writeFile(path, encoded(solidImage({8, 8}), "png"));
        return QUrl::fromLocalFile(path);
    }

    // The name says PNG but the bytes are text, so a check of the extension alone would let it
    // through.
    QUrl notAnImage(const QString& name)
    {
        const QString path = home.path() + "/" + name;
        writeFile(path, "plain words");
        return QUrl::fromLocalFile(path);
    }

    // Fixes the route and the source name, which ends up as sourceApp of each capture. With report
    // false, failures raise no toast.
    QList<CaptureItem> open(const QList<QUrl>& urls, bool report = true)
    {
        return actions->openImages(urls, ImageImport::OpenRoute::finder, QStringLiteral("파일"), report);
    }

    QStringList toasts;
    bool busy = false;
    QList<QList<CaptureItem>> previews;
    std::unique_ptr<ItemActions> actions;
};

} // namespace

TEST_F(OpenImagesTest, ImagesBecomeCapturesOnTheStackInOrder)
{
    // The bad file stands in the middle: it must neither stop the second image from opening nor
    // disturb the order.
    const auto opened = open({image("first.png"), notAnImage("notes.png"), image("second.png")});
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].fileName, QString("first.png"));
    EXPECT_EQ(opened[1].fileName, QString("second.png"));
    EXPECT_EQ(opened[0].sourceApp, QString("파일"));
    EXPECT_EQ(store->stackItems().size(), 2);
    EXPECT_EQ(toasts, QStringList{"이미지 파일이 아니라서 열지 못했습니다|exclamationmark.triangle.fill|3"});
}

TEST_F(OpenImagesTest, OpensTwentyAtMostAndSaysHowManyWereLeft)
{
    QList<QUrl> urls;
    for (int i = 0; i < 25; ++i)
        urls << (i == 3 || i == 4 ? notAnImage(QString("bad%1.png").arg(i)) : image(QString("image%1.png").arg(i)));
    // Of 25 files the first 20 are tried and 5 are left. Files 3 and 4 are among the tried and
    // fail, so 18 open, and the toast counts 5 + 2 = 7 as not opened.
    EXPECT_EQ(open(urls).size(), 18);
    EXPECT_EQ(toasts, QStringList{"한 번에 20장까지 엽니다. 7장은 열지 않았습니다|exclamationmark.triangle.fill|3"});
}

TEST_F(OpenImagesTest, FailureToasts)
{
    open({notAnImage("a.png"), notAnImage("b.png"), notAnImage("c.png")});
    // A single missing file gets the general message, whereas a single file that is no image gets
    // the more specific one checked in the first test.
    open({QUrl::fromLocalFile(home.path() + "/missing.png")});
    // Neither a failure with reporting off nor an empty list adds a toast, so two are expected
    // from four calls.
    open({notAnImage("quiet.png")}, false);
    open({});
    EXPECT_EQ(toasts, (QStringList{"이미지 3장을 열지 못했습니다|exclamationmark.triangle.fill|3",
                                   "이미지를 열지 못했습니다|exclamationmark.triangle.fill|3"}));
}

TEST_F(OpenImagesTest, ClipboardContentsBecomeACaptureOrATellingToast)
{
    actions->addClipboard();
    auto* other = new QMimeData;
    other->setData("application/x-kivano-test", "opaque");
    // The clipboard takes ownership of the QMimeData, so it is not deleted here. It is not empty,
    // but holds nothing that can become a capture, which calls for the second message.
    QGuiApplication::clipboard()->setMimeData(other);
    actions->addClipboard();
    EXPECT_EQ(toasts, (QStringList{"클립보드에 내용이 없습니다|doc.on.clipboard|1.6",
                                   "클립보드에 이미지·텍스트·웹 링크가 없습니다|doc.on.clipboard|3"}));
    EXPECT_TRUE(store->stackItems().isEmpty());

    QGuiApplication::clipboard()->setText("a note worth keeping");
    actions->addClipboard();
    ASSERT_EQ(store->stackItems().size(), 1);
    EXPECT_EQ(store->stackItems().first().kind(), CaptureItem::Kind::text);
    // Still the two earlier toasts: adding a capture from the clipboard successfully shows none.
    EXPECT_EQ(toasts.size(), 2);
}

TEST_F(OpenImagesTest, OpenedImagesArePreviewedFromTheFileManagerAndThePanelWhenNothingIsBusy)
{
    using Route = ImageImport::OpenRoute;
    const struct {
        Route route;
        bool busy;
        bool previewed;
    } cases[] = {
        {Route::finder, false, true}, // a second launch or a file on the command line
        {Route::menu, false, true},
        {Route::finder, true, false},
        {Route::menu, true, false},
        {Route::drop, false, false},
        {Route::urlAdd, false, false},
        {Route::urlAnnotate, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        busy = c.busy;
        previews.clear();
        const QUrl file = image(QString("case%1.png").arg(n++));
        // One good and one bad file per call: the preview must get exactly the captures that
        // opened, not everything that was asked for.
        const auto opened = actions->openImages({file, notAnImage(QString("bad%1.png").arg(n))}, c.route, {}, false);
        ASSERT_EQ(opened.size(), 1);
        if (c.previewed) {
            ASSERT_EQ(previews.size(), 1) << int(c.route) << c.busy;
            EXPECT_EQ(previews[0], opened);
        } else {
            EXPECT_TRUE(previews.isEmpty()) << int(c.route) << c.busy;
        }
    }
    // Nothing opened, nothing to preview.
    busy = false;
    previews.clear();
    // The menu route with nothing busy would preview, so the empty result can only come from no
    // image having opened.
    actions->openImages({notAnImage("only.png")}, Route::menu, {}, false);
    EXPECT_EQ(previews.size(), 0);
}

// The panel's title is short, as the menu row that opens it; the message stands inside; it
// starts among the user's pictures, or at home when there is no such folder.
TEST_F(OpenImagesTest, ThePanelIsTitledOpenImagesAndStartsAmongThePictures)
{
    // The pass without the folder has to come first, because the second pass creates Pictures in
    // the same home folder.
    for (const bool hasPictures : {false, true}) {
        SCOPED_TRACE(hasPictures);
        if (hasPictures)
            QDir().mkpath(home.path() + "/Pictures");
        actions->openImagePanel();
        QFileDialog* panel = nullptr;
        // openImagePanel hands back no dialog and returns while it is still open, so the panel is
        // looked up among the visible top-level windows.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
                panel = dialog;
        }
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), "이미지 열기");
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "열기");
        auto* message = panel->findChild<QLabel*>("message");
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), "스택에 카드로 열 이미지를 고르세요. 원본 파일은 바뀌지 않습니다.");
        // Canonical paths resolve symbolic links, so a home folder reached through a link still
        // compares equal.
        EXPECT_EQ(QDir(panel->directory()).canonicalPath(),
                  QDir(hasPictures ? home.path() + "/Pictures" : home.path()).canonicalPath());
        panel->reject();
        // Deferred deletions wait for an event loop, which does not run between passes. Sending
        // them here removes a panel that was scheduled for deletion before the next one is looked
        // up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
