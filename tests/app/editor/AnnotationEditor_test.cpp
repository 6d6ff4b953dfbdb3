/*
 * Opens real editor windows on captures in a temporary store and follows them through drawing,
 * saving, closing and dragging out. The fixture fills the editor's services with lambdas that
 * record into its members or answer from them, so no dialog blocks a test and the answers can be
 * changed while an editor is open. Editors are looked up in the shared registry by capture id,
 * which makes a missing entry the sign of a closed editor. Closing leaves deletion to a deferred
 * event, so tests that open the same capture again deliver that event first.
 */
#include "app/editor/AnnotationEditor.h"
#include "app/editor/EditorDragHandle.h"
#include "app/services/EditorRegistry.h"
#include "app/store/StoreFixture.h"
#include "platform/files/FileFaults.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/imageio/ImageWriter.h"
#include "support/Language.h"
#include "support/LayoutFaults.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

using namespace kivano;
using namespace kivano::test;

namespace {

// One toast as the editor asked for it; its third argument is dropped.
struct Toasted {
    QString text;
    QString symbol;
};

class AnnotationEditorTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // Has to come first: the store and the home directory used below belong to the base
        // fixture.
        StoreFixture::SetUp();
        defaults = std::make_unique<UserDefaults>(QStringLiteral("editor-test"), home.configHome());
        AnnotationEditor::Services& s = services;
        s.editors = &EditorRegistry::annotationEditors();
        s.store = store.get();
        s.defaults = defaults.get();
        s.setEditorOpen = [this](bool open) { stackHidden = open; };
        s.toast = [this](const QString& text, const QString& symbol, double) { toasts.append({text, symbol}); };
        // Answers at once with a null image, so choosing the wallpaper background needs no real
        // wallpaper.
        s.loadWallpaper = [](QScreen*, std::function<void(const QImage&)> done) { done(QImage()); };
        // Stands in for the question about unsaved edits. It counts the calls and gives the answer
        // a test has set.
        s.askToSave = [this](AnnotationEditor&) { ++questions; return answer; };
        s.editorOpen = [] { return !EditorRegistry::annotationEditors().windows().isEmpty(); };
        s.editorsDidChange = [this] { ++editorChanges; };
        s.willOpen = [] {};
        s.closeAfterUse = [this] { return closeAfterUse; };
        s.modifiers = [this] { return modifiers; };
    }
    void TearDown() override
    {
        // A dirty editor under the default answer, cancel, would refuse to close and stay in the
        // registry, which outlives the fixture.
        answer = AnnotationEditor::CloseAnswer::discard;
        EditorRegistry::annotationEditors().closeAll();
        // Deferred deletions wait for an event loop, and none runs here. Delivering them now
        // destroys the editors while the fixture members their services point to still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Gives null when the opening fails, as EXPECT does not stop the test. Changes to the
    // services, such as a failing writer, have to be made before this call.
    AnnotationEditor* opened(const CaptureItem& item)
    {
        EXPECT_TRUE(AnnotationEditor::open(services, item.id));
        return editorFor(item.id);
    }
    // Draws from (1, 5) to (19, 5) in image coordinates. A shot is 20 x 10, so the arrow stays
    // inside it and is long enough to be kept. The canvas's own geometry does the mapping, since
    // the editor and not the test decides its size.
    void drawArrow(AnnotationEditor& editor)
    {
        AnnotationCanvas& canvas = editor.canvas();
        const CanvasGeometry g = canvas.geometry();
        canvas.setTool(AnnotationTool::arrow);
        // Press and release go through toPoint() as QTest takes whole points.
        QTest::mousePress(&canvas, Qt::LeftButton, {}, g.toView({1, 5}).toPoint());
        QMouseEvent move(QEvent::MouseMove, g.toView({19, 5}), canvas.mapToGlobal(g.toView({19, 5})), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &move);
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, g.toView({19, 5}).toPoint());
    }
    // The untouched image, kept apart from the file that a save overwrites.
    QString originalOf(const CaptureItem& item) const { return root + "/Originals/" + item.idText() + ".png"; }
    // The stored marks and background, from which a saved edit can be opened again.
    QString documentOf(const CaptureItem& item) const { return root + "/Annotations/" + item.idText() + ".json"; }

    // Null when no editor is registered for the id, as qobject_cast passes null through.
    static AnnotationEditor* editorFor(const QUuid& id)
    {
        return qobject_cast<AnnotationEditor*>(EditorRegistry::annotationEditors().window(id));
    }

    AnnotationEditor::Services services;
    std::unique_ptr<UserDefaults> defaults;
    bool stackHidden = false;
    bool closeAfterUse = true;
    Qt::KeyboardModifiers modifiers;
    int questions = 0;
    int editorChanges = 0;
    // Cancel by default, so an editor with unsaved edits stays open until a test chooses
    // otherwise.
    AnnotationEditor::CloseAnswer answer = AnnotationEditor::CloseAnswer::cancel;
    QList<Toasted> toasts;
};

} // namespace

TEST_F(AnnotationEditorTest, OpensOncePerCaptureAndHidesTheStack)
{
    EXPECT_FALSE(AnnotationEditor::open(services, QUuid::createUuid())) << "not in the store";
    // An unknown capture is refused silently, unlike an image that cannot be read.
    EXPECT_TRUE(toasts.isEmpty());
    const CaptureItem item = addShot();
    AnnotationEditor* editor = opened(item);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(stackHidden);
    // The [*] is Qt's placeholder for the modified mark; windowTitle() returns it as it was set.
    EXPECT_EQ(editor->windowTitle(), QString::fromUtf8("편집 · shot.png[*]"));
    int firstCallback = 0, secondCallback = 0;
    // Opening a capture that already has an editor succeeds and adds no window, but puts the new
    // close callback in place of the earlier one.
    ASSERT_TRUE(AnnotationEditor::open(services, item.id, [&] { ++firstCallback; }));
    ASSERT_TRUE(AnnotationEditor::open(services, item.id, [&] { ++secondCallback; }));
    EXPECT_EQ(EditorRegistry::annotationEditors().windows().size(), 1);
    editor->close();
    EXPECT_EQ(firstCallback, 0) << "the later callback replaced it";
    EXPECT_EQ(secondCallback, 1);
    EXPECT_FALSE(stackHidden);
    EXPECT_EQ(editorChanges, 1);
    EXPECT_FALSE(editorFor(item.id));
}

// open() runs the event loop while it waits for its window to become active, so other code can
// close and even delete the editor under it. The zero timer fires in that wait. open() must then
// notice that the editor is gone and report failure.
TEST_F(AnnotationEditorTest, AnEditorClosedWhileItWaitsToBeActiveIsNotOpened)
{
    const CaptureItem item = addShot();
    QTimer::singleShot(0, [] {
        EditorRegistry::annotationEditors().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    int closes = 0;
    EXPECT_FALSE(AnnotationEditor::open(services, item.id, [&] { ++closes; }));
    EXPECT_FALSE(editorFor(item.id));
    EXPECT_FALSE(stackHidden);
    // The caller learns of this from the false result, so the close callback is not run as well.
    EXPECT_EQ(closes, 0);
}

TEST_F(AnnotationEditorTest, AnUnreadableImageIsReported)
{
    const CaptureItem item = addShot();
    // Spoils the file after the capture was added, so the store still knows the item and only the
    // decoding fails.
    writeFile(store->files().fileURL(item), "not an image");
    EXPECT_FALSE(AnnotationEditor::open(services, item.id));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().text, QString::fromUtf8("이미지를 열지 못했습니다"));
    EXPECT_FALSE(stackHidden);
}

// An opened image whose copy never reaches the disk is taken out before the editor could write it.
TEST_F(AnnotationEditorTest, AnOpenedImageWhoseCopyCannotReachTheDiskIsNotEdited)
{
    writeFile(home.path() + "/opened.png", encoded(solidImage({8, 6}), "png"));
    std::optional<CaptureItem> item;
    {
        // Makes the sync step fail with EIO while the import and the opening run; the checks come
        // after this scope.
        const FileFaults::Injected injected({FileFaults::Step::sync, 0, EIO});
        const auto imported = store->intake().importFile(home.path() + "/opened.png", std::nullopt, true);
        // The import hands out an item in spite of the failing sync, so the trouble first shows
        // when the editor is opened.
        ASSERT_TRUE(imported);
        item = *imported;
        EXPECT_FALSE(AnnotationEditor::open(services, item->id));
    }
    EXPECT_FALSE(editorFor(item->id));
    EXPECT_FALSE(store->item(item->id));
    EXPECT_FALSE(stackHidden);
}

TEST_F(AnnotationEditorTest, SaveCommitsAndReopeningEditsAgain)
{
    const CaptureItem item = addShot();
    const QByteArray before = readFile(store->files().fileURL(item));
    AnnotationEditor* editor = opened(item);
    drawArrow(*editor);
    ASSERT_TRUE(editor->isDirty());
    EXPECT_TRUE(editor->isWindowModified());
    CaptureBackground solid;
    solid.kind = CaptureBackground::Kind::solid;
    editor->setBackground(solid);
    QPushButton* save = nullptr;
    // The button is found by its label, so this relies on the Korean interface being shown.
    for (QPushButton* button : editor->findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8("저장"))
            save = button;
    }
    ASSERT_TRUE(save);
    EXPECT_EQ(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    save->click();
    EXPECT_FALSE(editorFor(item.id)) << "saved and closed";
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last().text, QString::fromUtf8("편집 내용을 저장했습니다"));
    // The capture's file now holds the edited picture, and its old bytes live on under Originals.
    EXPECT_EQ(readFile(originalOf(item)), before);
    EXPECT_EQ(store->item(item.id)->revision, 1);
    // The shot is 20 wide, and the background adds a border around it.
    EXPECT_GT(store->item(item.id)->pixelWidth, 20) << "set on its background";

    // Removes the closed editor before the same capture is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AnnotationEditor* again = opened(item);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->canvas().annotations().size(), 1);
    EXPECT_EQ(again->canvas().background(), solid);
    // The base is 20 x 10, not the larger saved picture. Opening on the saved one would draw the
    // arrow and the background a second time over themselves.
    EXPECT_EQ(again->canvas().renderer().base().size(), QSize(20, 10)) << "opened on the kept original";
    EXPECT_FALSE(again->isDirty());
}

// Goes through the close question on one capture, with a fresh editor after each one that closed.
// The file's bytes from the start serve as the measure: unchanged after discard, different after
// save.
TEST_F(AnnotationEditorTest, CloseQuestionAnswers)
{
    const CaptureItem item = addShot();
    const QByteArray before = readFile(store->files().fileURL(item));
    AnnotationEditor* editor = opened(item);
    editor->close();
    EXPECT_EQ(questions, 0) << "a clean editor closes at once";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    editor = opened(item);
    drawArrow(*editor);
    answer = AnnotationEditor::CloseAnswer::cancel;
    // One refusal makes closeAll() report false, and the same editor object stays registered with
    // the stack still hidden.
    EXPECT_FALSE(EditorRegistry::annotationEditors().closeAll());
    EXPECT_EQ(editorFor(item.id), editor);
    EXPECT_TRUE(stackHidden);

    answer = AnnotationEditor::CloseAnswer::discard;
    EXPECT_TRUE(EditorRegistry::annotationEditors().closeAll());
    EXPECT_EQ(readFile(store->files().fileURL(item)), before) << "discarded";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    editor = opened(item);
    drawArrow(*editor);
    answer = AnnotationEditor::CloseAnswer::save;
    EXPECT_TRUE(EditorRegistry::annotationEditors().closeAll());
    EXPECT_NE(readFile(store->files().fileURL(item)), before) << "saved";
    // The toast belongs to the save button's path; saving from the close question goes without.
    EXPECT_TRUE(toasts.isEmpty()) << "no saved toast on this path";
}

// A commit that cannot write its image has to leave the user where they were: one toast, the
// window open, the edit still unsaved. No document may stay behind either, as it would describe an
// edit the image file does not have.
TEST_F(AnnotationEditorTest, FailedCommitKeepsTheEditorDirty)
{
    const CaptureItem item = addShot();
    services.writers.image = [](const QImage&, const QString&, qint64) { return false; };
    AnnotationEditor* editor = opened(item);
    drawArrow(*editor);
    editor->saveAndClose();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().text, QString::fromUtf8("편집한 이미지를 저장하지 못했습니다"));
    EXPECT_TRUE(editor->isDirty());
    EXPECT_EQ(editorFor(item.id), editor);
    EXPECT_FALSE(QFile::exists(documentOf(item)));
}

TEST_F(AnnotationEditorTest, StyleIsRestoredAndStored)
{
    // Three values that don't fit: a tool name in the wrong case, a colour past the palette's end
    // and a size out of range. They give the arrow, the last colour and the medium size.
    defaults->set("editor.tool", "Pen");
    defaults->set("editor.color", 12);
    defaults->set("editor.size", 7);
    const CaptureItem item = addShot();
    AnnotationEditor* editor = opened(item);
    EXPECT_EQ(editor->canvas().tool(), AnnotationTool::arrow);
    EXPECT_EQ(editor->canvas().color(), RGBAColor::palette().last());
    EXPECT_EQ(editor->canvas().strokeSize(), StrokeSize::medium);
    EXPECT_EQ(*defaults->stringFor("editor.tool"), "arrow") << "the tool is written back";
    // The 12 stays in the defaults although the canvas shows the last colour; it is replaced once
    // a colour is selected.
    EXPECT_EQ(defaults->integerFor("editor.color"), 12) << "restoring writes no colour";

    editor->selectColor(2);
    editor->selectSize(StrokeSize::large);
    // Calls what the canvas would call on a tool key. The editor owns the tool, so it is the one
    // to set it on the canvas and store it.
    editor->canvas().onToolShortcut(AnnotationTool::pixelate);
    EXPECT_EQ(defaults->integerFor("editor.color"), 2);
    EXPECT_EQ(defaults->integerFor("editor.size"), 2);
    EXPECT_EQ(*defaults->stringFor("editor.tool"), "pixelate");
    EXPECT_EQ(editor->canvas().tool(), AnnotationTool::pixelate);
}

TEST_F(AnnotationEditorTest, BackgroundMenu)
{
    const CaptureItem item = addShot();
    AnnotationEditor* editor = opened(item);
    const QList<QAction*> actions = editor->backgroundButton()->menu()->actions();
    QList<QAction*> paddingItems;
    for (QAction* action : actions) {
        if (action->text().startsWith(QString::fromUtf8("여백")))
            paddingItems.append(action);
    }
    ASSERT_EQ(paddingItems.size(), 3);
    for (QAction* action : paddingItems)
        EXPECT_FALSE(action->isEnabled()) << "no padding without a background";
    EXPECT_TRUE(actions.first()->isChecked()) << "none is marked";
    // The first entry is already the current choice, so triggering it must not make the editor
    // dirty.
    actions.first()->trigger();
    EXPECT_FALSE(editor->isDirty()) << "the current background changes nothing";

    actions[1]->trigger(); // wallpaper
    EXPECT_TRUE(editor->isDirty());
    // The kind is set even though the wallpaper loader in this fixture gives a null image.
    EXPECT_EQ(editor->canvas().background().kind, CaptureBackground::Kind::wallpaper);
    EXPECT_EQ(editor->backgroundButton()->text(), QString::fromUtf8("배경: 배경화면"));
}

// Whatever background is chosen, its title widens the window instead of squeezing the tools.
TEST_F(AnnotationEditorTest, NoBackgroundTitleSqueezesTheToolbarInEitherLanguage)
{
    for (const bool english : {false, true}) {
        const ShownLanguage language(english);
        const CaptureItem item = addShot();
        AnnotationEditor* editor = opened(item);
        ASSERT_TRUE(editor);
        // Starts as narrow as the window allows, so a longer title finds no spare room and has to
        // widen it.
        editor->resize(editor->minimumSize());
        for (int i = 0; i < editor->backgroundButton()->menu()->actions().size(); ++i) {
            QAction* choice = editor->backgroundButton()->menu()->actions().at(i);
            // Asked anew on each turn, because choosing a background enables the padding entries
            // that were disabled at the start.
            if (!choice->isCheckable() || !choice->isEnabled())
                continue;
            const QString title = choice->text();
            choice->trigger();
            // Lets the pending layout and resize events run before the widgets are measured.
            QCoreApplication::processEvents();
            EXPECT_EQ(layoutFaults(*editor), QStringList()) << language.name() << " " << title.toStdString();
        }
        // The choices made above leave unsaved changes, and any other answer could keep the editor
        // open or write them.
        answer = AnnotationEditor::CloseAnswer::discard;
        EditorRegistry::annotationEditors().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Asking for the file to drag commits the edit first, so the path handed out already leads to the
// edited picture. The drop then closes the editor, which by now is clean and asks nothing.
TEST_F(AnnotationEditorTest, DraggingOutStoresTheEditAndADropClosesIt)
{
    for (const bool altHeld : {false, true}) {
        const CaptureItem item = addShot(altHeld ? "alt.png" : "plain.png");
        AnnotationEditor* editor = opened(item);
        drawArrow(*editor);
        const auto file = editor->fileForDragging();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->path, store->files().fileURL(item));
        EXPECT_FALSE(file->image.isNull()) << "the edited preview";
        EXPECT_FALSE(editor->isDirty()) << "the edit was stored before the drag";
        EXPECT_TRUE(QFile::exists(documentOf(item)));
        // Set between the drag's start and the drop, as the key held at the drop decides about the
        // card.
        modifiers = altHeld ? Qt::AltModifier : Qt::NoModifier;
        editor->didDropFile();
        EXPECT_FALSE(editorFor(item.id));
        EXPECT_EQ(store->item(item.id)->isOnStack, altHeld) << "the card goes unless Alt is held";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Here the document writer fails instead of the image writer. Without a stored edit there is no
// file to offer, since the one on disk would lack the arrow.
TEST_F(AnnotationEditorTest, ADragThatCannotStoreTheEditStartsNothing)
{
    const CaptureItem item = addShot();
    services.writers.document = [](const QString&, const QByteArray&) { return false; };
    AnnotationEditor* editor = opened(item);
    drawArrow(*editor);
    EXPECT_FALSE(editor->fileForDragging());
    EXPECT_TRUE(editor->isDirty());
}

// The 480 x 300 picture is halved to 240 x 150, which keeps its ratio of 1.6. One 100 wide stays
// as it is, though it is 300 high, and an empty size gets 120 x 80 so there is still something to
// drag.
TEST(EditorDragHandle, DragImageSize)
{
    EXPECT_EQ(EditorDragHandle::dragImageSize({480, 300}), QSize(240, 150));
    EXPECT_EQ(EditorDragHandle::dragImageSize({100, 300}), QSize(100, 300));
    EXPECT_EQ(EditorDragHandle::dragImageSize({}), QSize(120, 80));
}
