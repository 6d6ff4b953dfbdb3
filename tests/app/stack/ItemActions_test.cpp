/*
 * Exercises what ItemActions does to captures: copying, saving, closing, dragging out and editing,
 * and above all when a card leaves the stack afterwards. Members stand for the setting, the held
 * keys, the export folder and the answer of the save dialog; the environment's lambdas read them
 * at each call and record toasts, offered paths and opened editors. A test sets the members, calls
 * an action and checks those records, the clipboard, the folders and the store. Saving into the
 * export folder finishes later and is awaited through its toast, while the other actions are
 * checked straight after the call.
 */
#include "app/stack/ItemActions.h"

#include "app/store/StoreFixture.h"
#include "support/XSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

using namespace kivano;
using namespace kivano::test;

namespace {

struct Toast {
    QString text;
    QString symbol;
    double seconds;
};

class ItemActionsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // Only the path is set here. The test that needs a file in the folder beforehand creates
        // the folder itself.
        exportFolder = home.path() + "/Desktop";
        ItemActions::Environment environment;
        environment.store = store.get();
        environment.closeAfterUse = [this] { return closeAfterUse; };
        environment.exportFolder = [this] { return exportFolder; };
        environment.modifiers = [this] { return modifiers; };
        environment.toast = [this](const QString& text, const QString& symbol, double seconds) {
            toasts.append({text, symbol, seconds});
        };
        environment.chooseSaveLocation = [this](const QString& name, const QString& folder) {
            // Recorded before answering, so an empty value shows that the dialog was not asked for
            // at all. An empty chosen plays the part of a cancelled dialog.
            offered = folder + "/" + name;
            return chosen;
        };
        environment.clipboard = QGuiApplication::clipboard();
        environment.openEditor = [this](const QUuid& id) {
            edited.append(id);
            return true;
        };
        environment.openTrimEditor = [this](const QUuid& id) { trimmed.append(id); };
        environment.preview = [this](const QUuid& id) { previewed.append(id); };
        actions = std::make_unique<ItemActions>(std::move(environment));
        // The clipboard outlives each test, so contents from an earlier one could otherwise pass
        // for the result of a copy.
        QGuiApplication::clipboard()->clear();
    }

    QList<QUuid> edited;
    QList<QUuid> trimmed;
    QList<QUuid> previewed;
    // False for a closed capture and also for one the store no longer has, so it does not tell the
    // two apart.
    bool onStack(const QUuid& id) const { return store->item(id) && store->item(id)->isOnStack; }
    // Returns at once if a toast is already there. A test that waits a second time has to clear
    // the list before starting the action.
    bool waitForToast() { return waitUntil([this] { return !toasts.isEmpty(); }); }


    // On by default, so an action called with closeAfter true closes the card unless a test says
    // otherwise.
    bool closeAfterUse = true;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString exportFolder;
    QString chosen;
    QString offered;
    QList<Toast> toasts;
    std::unique_ptr<ItemActions> actions;
};

} // namespace

TEST_F(ItemActionsTest, ClosesAfterUseOnlyWhenAskedAllowedAndAltIsUp)
{
    const struct {
        bool closeAfter;
        bool setting;
        Qt::KeyboardModifiers modifiers;
        // True only if the caller asks for it, the setting allows it and Alt is not held. Shift
        // and Control make no difference, and Alt blocks closing also when held together with
        // Shift.
        bool closes;
    } cases[] = {
        {true, true, Qt::NoModifier, true},
        {true, true, Qt::ShiftModifier | Qt::ControlModifier, true},
        {true, true, Qt::AltModifier, false},
        {true, true, Qt::AltModifier | Qt::ShiftModifier, false},
        {true, false, Qt::NoModifier, false},
        {false, true, Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        closeAfterUse = c.setting;
        modifiers = c.modifiers;
        EXPECT_EQ(actions->closesAfterUse(c.closeAfter), c.closes)
            << c.closeAfter << c.setting << int(c.modifiers);
    }
}

TEST_F(ItemActionsTest, CopyPutsTheImageFileAndItsBytesOnTheClipboardThenCloses)
{
    const CaptureItem shot = addShot("shot.png");
    actions->copy(shot.id, true);

    const QMimeData* offer = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->urls(), QList<QUrl>{QUrl::fromLocalFile(capturePath("shot.png"))});
    // The clipboard carries the file's own bytes beside its URL; an image encoded anew could
    // differ from them.
    EXPECT_EQ(offer->data("image/png"), readFile(capturePath("shot.png")));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, QString::fromUtf8("클립보드에 복사했습니다"));
    EXPECT_EQ(toasts[0].symbol, "doc.on.doc.fill");
    EXPECT_FALSE(onStack(shot.id));
}

TEST_F(ItemActionsTest, CopyWithAltHeldOrWithoutCloseAfterKeepsTheCard)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    // Each copy is kept from closing by one thing alone: Alt for the first, the missing request
    // for the second. The two toasts confirm that both copies were made.
    modifiers = Qt::AltModifier;
    actions->copy(a.id, true);
    modifiers = Qt::NoModifier;
    actions->copy(b.id, false);
    EXPECT_TRUE(onStack(a.id));
    EXPECT_TRUE(onStack(b.id));
    EXPECT_EQ(toasts.size(), 2);
}

TEST_F(ItemActionsTest, CopyOfAMissingImageFileFailsAndKeepsTheCard)
{
    const CaptureItem shot = addShot("shot.png");
    // Only the file goes; the record stays on the stack. The copy therefore gets as far as reading
    // the image, and a failure must leave the card where it is.
    QFile::remove(capturePath("shot.png"));
    actions->copy(shot.id, true);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, QString::fromUtf8("클립보드에 복사하지 못했습니다"));
    EXPECT_EQ(toasts[0].symbol, "exclamationmark.triangle.fill");
    EXPECT_TRUE(onStack(shot.id));
    const QMimeData* offer = QGuiApplication::clipboard()->mimeData();
    // A clipboard may have no data object at all, which is as good as one without URLs: either way
    // no link to the missing file was offered.
    EXPECT_TRUE(!offer || !offer->hasUrls());
}

TEST_F(ItemActionsTest, CopyOfTextPutsTheTextAndAnUnknownIdDoesNothing)
{
    const CaptureItem note = addPasted("meeting at ten");
    actions->copy(note.id, false);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "meeting at ten");
    actions->copy(QUuid::createUuid(), true);
    actions->save(QUuid::createUuid(), true);
    actions->saveAs(QUuid::createUuid());
    // The one toast belongs to the note. Unknown ids end without a message, and the empty offered
    // below shows that saveAs did not open its dialog.
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_TRUE(offered.isEmpty());
}

TEST_F(ItemActionsTest, SaveCopiesIntoTheExportFolderUnderAFreeNameAndCloses)
{
    const CaptureItem shot = addShot("shot.png");
    QDir().mkpath(exportFolder);
    // Takes the name the capture would get. The copy has to move on to "shot (2).png" and leave
    // this file unchanged.
    writeFile(exportFolder + "/shot.png", "someone else's");
    actions->save(shot.id, true);
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(toasts[0].text, QString::fromUtf8("Desktop에 저장했습니다"));
    EXPECT_EQ(toasts[0].symbol, "square.and.arrow.down.fill");
    EXPECT_EQ(readFile(exportFolder + "/shot (2).png"), readFile(capturePath("shot.png")));
    EXPECT_EQ(readFile(exportFolder + "/shot.png"), "someone else's");
    EXPECT_FALSE(onStack(shot.id));
}

TEST_F(ItemActionsTest, SaveAllStopsAtTheFirstFailureAndClosesOnlyWhatWasSaved)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    const CaptureItem c = addShot("c.png");
    // The middle capture is the one that fails, so the test can tell a stop from a skip: c.png is
    // readable but must not be saved.
    QFile::remove(capturePath("b.png"));

    actions->saveAll();

    ASSERT_TRUE(waitForToast());
    EXPECT_TRUE(toasts[0].text.startsWith(QString::fromUtf8("저장하지 못했습니다: "))) << toasts[0].text.toStdString();
    EXPECT_EQ(toasts[0].seconds, 3);
    EXPECT_EQ(QDir(exportFolder).entryList(QDir::Files), QStringList{"a.png"});
    // Captures saved before the failure are closed even though the whole run did not succeed; the
    // failed one and those after it stay.
    EXPECT_FALSE(onStack(a.id));
    EXPECT_TRUE(onStack(b.id));
    EXPECT_TRUE(onStack(c.id));
}

TEST_F(ItemActionsTest, SaveAllCountsTheCopiesAndTheBatchSaveNeverCloses)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    // The unknown id between the two is passed over and not counted, so the toast says 2. This
    // overload takes no closing argument, and the cards stay although the setting is on and no key
    // is held.
    actions->save(QList<QUuid>{b.id, QUuid::createUuid(), a.id});
    ASSERT_TRUE(waitForToast());
    EXPECT_EQ(toasts[0].text, QString::fromUtf8("2개를 Desktop에 저장했습니다"));
    EXPECT_TRUE(onStack(a.id));
    EXPECT_TRUE(onStack(b.id));

    // Without this the next wait would end on the first toast, before the second save is done.
    toasts.clear();
    modifiers = Qt::AltModifier;
    actions->saveAll();
    ASSERT_TRUE(waitForToast());
    EXPECT_TRUE(onStack(a.id)) << "Alt held when saving all keeps the cards";
    // The first save wrote two files. The second finds both names taken and adds two more under
    // free names, 2 + 2 = 4.
    EXPECT_EQ(QDir(exportFolder).entryList(QDir::Files).size(), 4);
}

TEST_F(ItemActionsTest, SaveAsReplacesTheChosenFileAndNeverCloses)
{
    const CaptureItem shot = addShot("shot.png");
    chosen = home.path() + "/elsewhere.png";
    // Unlike save, which looks for a free name, saveAs writes over the file that was picked.
    writeFile(chosen, "old");
    actions->saveAs(shot.id);
    EXPECT_EQ(offered, exportFolder + "/shot.png");
    EXPECT_EQ(readFile(chosen), readFile(capturePath("shot.png")));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, QString::fromUtf8("저장했습니다"));
    EXPECT_TRUE(onStack(shot.id));

    toasts.clear();
    chosen = capturePath("shot.png"); // the capture itself: nothing happens
    actions->saveAs(shot.id);
    chosen.clear(); // cancelled
    actions->saveAs(shot.id);
    EXPECT_TRUE(toasts.isEmpty());
    // Replacing a file with itself could destroy the capture, so it must still be there after its
    // own path was chosen.
    EXPECT_TRUE(QFileInfo::exists(capturePath("shot.png")));
}

TEST_F(ItemActionsTest, CloseTakesOnlyStackCapturesInStackOrder)
{
    const CaptureItem a = addShot("a.png");
    const CaptureItem b = addShot("b.png");
    const CaptureItem c = addShot("c.png");
    store->close(a.id);
    // Adding three shots and closing one already changed the store; from here on the counter
    // covers the close calls alone.
    changes = 0;
    // Neither id is on the stack, one being closed already and one unknown, so the store must
    // report no change.
    actions->close({a.id, QUuid::createUuid()});
    EXPECT_EQ(changes, 0);
    actions->close({c.id, b.id});
    // Both captures go in a single change, not one for each id.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(onStack(b.id));
    EXPECT_FALSE(onStack(c.id));
    // The ids were passed as c, b but closed as b, c. The last one closed is therefore c; had the
    // order of the argument been used, b would come back here.
    ASSERT_TRUE(store->restoreLastClosed());
    EXPECT_TRUE(onStack(c.id)) << "closed in stack order, so the newest came last";
}

TEST_F(ItemActionsTest, DraggedOutAFileForImagesTheTextForTextAndLinks)
{
    const CaptureItem shot = addShot("shot.png");
    const CaptureItem note = addPasted("plain words");
    const CaptureItem link = addPasted("https://example.org/page");

    const auto image = actions->draggingWriter(shot);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->urls(), QList<QUrl>{QUrl::fromLocalFile(capturePath("shot.png"))});
    // An image is offered as a file only, with no plain text beside it.
    EXPECT_FALSE(image->formats().contains("text/plain"));

    const auto text = actions->draggingWriter(note);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "plain words");
    EXPECT_FALSE(text->hasUrls());

    const auto web = actions->draggingWriter(link);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->text(), "https://example.org/page");
    // A link gives its web address both as text and as URL, not the path of the file that stores
    // it.
    EXPECT_EQ(web->urls(), QList<QUrl>{QUrl("https://example.org/page")});
    EXPECT_TRUE(toasts.isEmpty());

    // The capture's text is read from its file when the drag begins. With the file gone there is
    // nothing to offer, so the result is null and a toast explains it.
    QFile::remove(store->files().fileURL(note));
    EXPECT_FALSE(actions->draggingWriter(note));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, QString::fromUtf8("내용을 읽지 못했습니다"));
}

TEST_F(ItemActionsTest, RequireImageTellsWhyOtherKindsCannot)
{
    const CaptureItem shot = addShot("shot.png");
    const CaptureItem note = addPasted("words");
    EXPECT_TRUE(actions->requireImage(shot.id, "no"));
    // An unknown id fails without a word; the caller's message is kept for a capture that exists
    // but is of another kind.
    EXPECT_FALSE(actions->requireImage(QUuid::createUuid(), "no"));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(actions->requireImage(note.id, "only images"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, "only images");
    EXPECT_EQ(toasts[0].symbol, "film");
}

TEST_F(ItemActionsTest, EditOpensTheAnnotationEditorForImagesOnly)
{
    const CaptureItem image = addShot();
    const CaptureItem text = appendFile("note.txt", "hello");
    // Neither call may reach the annotation editor: a text capture is not an image, and the other
    // id belongs to nothing.
    actions->edit(text.id);
    actions->edit(QUuid::createUuid());
    EXPECT_TRUE(edited.isEmpty());
    actions->edit(image.id);
    EXPECT_EQ(edited, QList<QUuid>{image.id});
}

TEST_F(ItemActionsTest, EditTrimsVideosAndGifsWithTheirMoviePreviewsTextAndRefusesAGifWithoutItsMovie)
{
    const CaptureItem video = appendFile("clip.mp4", "movie");
    const CaptureItem kept = appendFile("kept.gif", "gif");
    // Puts a movie at the place where the store keeps the source of this GIF, under the capture's
    // id. This alone separates kept from bare.
    writeFile(root + "/Originals/" + kept.idText() + ".mp4", "movie");
    const CaptureItem bare = appendFile("bare.gif", "gif");
    const CaptureItem link = appendFile("page.webloc", "link");
    // One edit call takes four routes: the video and kept go to the trim editor, the link to the
    // preview, and bare ends in a toast.
    for (const CaptureItem& item : {video, kept, bare, link})
        actions->edit(item.id);
    EXPECT_EQ(trimmed, (QList<QUuid>{video.id, kept.id}));
    EXPECT_EQ(previewed, QList<QUuid>{link.id});
    EXPECT_TRUE(edited.isEmpty());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, "원본 동영상이 없는 GIF는 다듬을 수 없습니다");
    EXPECT_EQ(toasts[0].symbol, "film");
    EXPECT_EQ(toasts[0].seconds, 2.5);
}
