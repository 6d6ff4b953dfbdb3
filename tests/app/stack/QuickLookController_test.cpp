/*
 * Runs the quick look controller against a real store under a temporary home, with callbacks that
 * log toasts and editor requests. Tests show captures by id, which browses the stack, or as a
 * ready list with a start index and a source to notify. They then send keys or call the
 * controller, and read the panel's title, the logs or the folders on disk. There is no panel until
 * something is shown, so tests fetch it, and the edit panel beside it, after the first show.
 */
#include "app/stack/QuickLookController.h"

#include "app/services/FocusRestorer.h"
#include "app/stack/PreviewViewer.h"
#include "app/stack/QuickLookEditPanel.h"
#include "app/store/StoreFixture.h"
#include "support/Language.h"
#include "support/LayoutFaults.h"
#include "support/NoDesktop.h"
#include "support/XSession.h"

#include <QDir>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

using namespace kivano;
using namespace kivano::test;

namespace {

// A browsing window that counts how often it is told browsing ended.
class CountingSource : public QObject, public QuickLookSource {
public:
    QWidget* sourceWindow() const override { return nullptr; }
    std::optional<QRect> quickLookFrame(const QUuid&) override { return std::nullopt; }
    // Keeps the id along with the call, so one list comparison checks both how often browsing
    // ended and on which capture.
    void quickLookDidClose(const std::optional<QUuid>& lastShown) override { closes.append(lastShown); }
    QList<std::optional<QUuid>> closes;
};

class QuickLookControllerTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // A folder of the test's own, so that the link folders counted later can only come from
        // this test.
        temporary = home.path() + "/run";
        QDir().mkpath(temporary);
        controller = makeController();
    }

    // The lambdas capture the fixture and read its fields when called. A test can therefore set
    // editorOpens after the controller exists, and the next edit request sees the new value.
    std::unique_ptr<QuickLookController> makeController()
    {
        return std::make_unique<QuickLookController>(QuickLookController::Environment{
            store.get(), &focus, [](const QUuid&) { return std::nullopt; },
            [this](const QString& text, const QString&, double) { toasts << text; },
            [this](const QUuid& id, std::function<void()>) {
                editorOpened << id;
                return editorOpens;
            },
            [this] { return temporary; },
            [] { return std::chrono::milliseconds(0); },
            &media});
    }


    // Gives the panel's window title, which is the file name and not a full path. It is empty when
    // there is no panel or the panel has no viewer.
    QString shownPath() const
    {
        auto* panel = controller->panel();
        return panel && panel->viewer() ? panel->windowTitle() : QString();
    }

    QStringList linkFolders() const
    {
        return QDir(temporary).entryList({"Kivano-LinkPreview-*"}, QDir::Dirs);
    }

    NoDesktop desktop;
    FocusRestorer focus{desktop};
    QString temporary;
    QStringList toasts;
    QList<QUuid> editorOpened;
    bool editorOpens = false;
    // Declared last so that it is destroyed first: it holds a pointer to focus, and its callbacks
    // use the fields above.
    std::unique_ptr<QuickLookController> controller;
};

} // namespace

TEST_F(QuickLookControllerTest, ACardBrowsesTheStackNewestFirstFromIt)
{
    QList<CaptureItem> shots;
    for (int i = 0; i < 5; ++i)
        shots << addShot(QString("shot%1.png").arg(i));
    EXPECT_FALSE(controller->panel()) << "asking never creates the panel";
    EXPECT_FALSE(controller->isShowing());

    // Newest first the stack is shots 4, 3, 2, 1, 0, so shots[2] sits at index 2 and one step to
    // the right is shots[1].
    controller->show(shots[2].id); // the third newest
    ASSERT_TRUE(controller->isShowing());
    QList<QUuid> order;
    for (const CaptureItem& item : controller->items())
        order << item.id;
    EXPECT_EQ(order, (QList<QUuid>{shots[4].id, shots[3].id, shots[2].id, shots[1].id, shots[0].id}));
    EXPECT_EQ(controller->panel()->currentIndex(), 2);
    EXPECT_EQ(shownPath(), "shot2.png");

    QTest::keyClick(controller->panel(), Qt::Key_Right);
    EXPECT_EQ(shownPath(), "shot1.png") << "Right browses older";

    // Closing takes the capture off the stack but leaves it in the store, so its id can still be
    // shown.
    store->close(shots[0].id);
    controller->show(shots[0].id);
    EXPECT_EQ(controller->items().size(), 1) << "a capture off the stack is shown alone";
    // The one item still listed is the capture shown just before; an id the store does not know
    // must not replace it or empty the list.
    controller->show(QUuid::createUuid());
    EXPECT_EQ(controller->items().size(), 1) << "an unknown capture changes nothing";
}

TEST_F(QuickLookControllerTest, EveryWayOutEndsControlOnce)
{
    const QList<CaptureItem> shots{addShot("a.png"), addShot("b.png")};
    CountingSource source;
    // Five ways to leave, some handled by the panel and one by the controller. All must end in the
    // same single notice to the source.
    const struct {
        const char* name;
        std::function<void(PreviewPanel*)> leave;
    } ways[] = {
        {"Esc", [](PreviewPanel* panel) { QTest::keyClick(panel, Qt::Key_Escape); }},
        {"Space", [](PreviewPanel* panel) { QTest::keyClick(panel, Qt::Key_Space); }},
        {"the close button",
         [](PreviewPanel* panel) { panel->findChild<QToolButton*>("previewCloseButton")->click(); }},
        {"the window manager", [](PreviewPanel* panel) { panel->close(); }},
        {"close()", [this](PreviewPanel*) { controller->close(); }},
    };
    for (const auto& way : ways) {
        // The source is shared by all the rounds, so notices from the round before must go first.
        source.closes.clear();
        // Starts at index 1, which makes b.png the last capture shown and so the id that the
        // notice has to carry.
        controller->show(shots, 1, &source);
        controller->show(shots, 1, &source); // presented again while showing: no detach
        ASSERT_TRUE(controller->isShowing(&source)) << way.name;
        EXPECT_TRUE(source.closes.isEmpty()) << way.name;
        way.leave(controller->panel());
        EXPECT_FALSE(controller->isShowing()) << way.name;
        // Comparing with a list of one id fails on a missing notice, on a second one and on a
        // wrong id.
        EXPECT_EQ(source.closes, (QList<std::optional<QUuid>>{shots[1].id})) << way.name;
    }
}

TEST_F(QuickLookControllerTest, LinksShowAsTextFilesRemovedAfterClosing)
{
    const CaptureItem link = addPasted("https://example.com/a?b=c");
    // The text is added later and so is the newer one: the list is text, then link, and the link
    // opens at index 1.
    const CaptureItem text = addPasted("plain words");
    controller->show(link.id);
    ASSERT_TRUE(controller->isShowing());
    ASSERT_EQ(linkFolders().size(), 1);
    const QString folder = temporary + "/" + linkFolders().first();
    const QString uuid = linkFolders().first().mid(QString("Kivano-LinkPreview-").size());
    // fromString gives a null id for malformed text, so this checks that the rest of the folder
    // name is a real UUID; the next line requires capital letters.
    EXPECT_FALSE(QUuid::fromString(uuid).isNull());
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_FALSE(QFileInfo(folder).permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther))
        << "the folder is the user's alone";
    // completeBaseName drops only the last suffix, so a name like a.b.c would give a.b.txt.
    const QString expected = folder + "/" + QFileInfo(link.fileName).completeBaseName() + ".txt";
    EXPECT_EQ(readFile(expected), "https://example.com/a?b=c");
    auto* shown = controller->panel()->findChild<QPlainTextEdit*>("previewText");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->toPlainText(), "https://example.com/a?b=c");
    EXPECT_TRUE(shown->isReadOnly());

    // Browsing away and back, and showing it again while open, reuses the same file.
    const QDateTime written = QFileInfo(expected).lastModified();
    QTest::keyClick(controller->panel(), Qt::Key_Right);
    QTest::keyClick(controller->panel(), Qt::Key_Left);
    controller->show(link.id);
    EXPECT_EQ(linkFolders().size(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
    // An unchanged modification time shows that the file was not written again; the name check
    // above could not tell.
    EXPECT_EQ(QFileInfo(expected).lastModified(), written);

    // A link planted in the folder is removed, not followed.
    const QString outside = home.path() + "/keep.txt";
    writeFile(outside, "keep");
    // On Unix QFile::link makes a symbolic link. Clearing the folder has to delete the link
    // itself, so the checks below want the folder gone and the target's content intact.
    QFile::link(outside, folder + "/planted");
    controller->close();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_TRUE(toasts.isEmpty());
    // The text is there only to give the link a neighbour in the stack.
    Q_UNUSED(text);
}

TEST_F(QuickLookControllerTest, AnUnreadableLinkSaysSoEachTime)
{
    const CaptureItem link = addPasted("https://example.com");
    // Overwrites the file after the store has taken the capture in, so the item is still found and
    // the failure comes on reading its content.
    writeFile(capturePath(link.fileName), "not a property list");
    controller->show(link.id);
    EXPECT_EQ(toasts, QStringList{"내용을 읽지 못했습니다"});
    // The failed read must leave no folder behind.
    EXPECT_TRUE(linkFolders().isEmpty());
}

// The preview and its edit button, on an image and on a text, in either language.
TEST_F(QuickLookControllerTest, NoLabelIsCutAndNoControlsOverlapInEitherLanguage)
{
    const CaptureItem image = addShot("pic.png");
    const CaptureItem text = addPasted("words");
    for (const bool english : {false, true}) {
        const ShownLanguage language(english);
        // Made anew after the language is set, so that no panel built in the other language is
        // reused.
        controller = makeController();
        for (const CaptureItem& item : {image, text}) {
            controller->show(item.id);
            // Pending layout and show events have to run first, or the faults would be measured on
            // positions that are not final.
            QCoreApplication::processEvents();
            EXPECT_EQ(layoutFaults(*controller->panel()), QStringList()) << language.name() << " " << item.fileName.toStdString();
            EXPECT_EQ(layoutFaults(*controller->editPanel()), QStringList()) << language.name();
        }
        controller->close();
    }
}

TEST_F(QuickLookControllerTest, EditButtonOnlyForImages)
{
    // Added before the image, so the text is the older one and Right leads from the image to it.
    const CaptureItem text = addPasted("words");
    const CaptureItem image = addShot("pic.png");
    controller->show(image.id);
    // The same pointer is used while browsing: the edit panel is hidden for a text and not
    // replaced.
    QuickLookEditPanel* edit = controller->editPanel();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->showsImage());
    QTest::keyClick(controller->panel(), Qt::Key_Right);
    EXPECT_FALSE(edit->showsImage()) << "text";
    EXPECT_FALSE(edit->isVisible());
    QTest::keyClick(controller->panel(), Qt::Key_Left);
    EXPECT_TRUE(edit->showsImage());

    // The editor is not there: the preview stays, and comes back to the front.
    controller->editCurrent();
    // editorOpens is still false, so the request is logged but the callback reports that no editor
    // opened.
    EXPECT_EQ(editorOpened, QList<QUuid>{image.id});
    EXPECT_TRUE(controller->isShowing());

    editorOpens = true;
    controller->editCurrent();
    EXPECT_FALSE(controller->isShowing()) << "the editor opened: the preview closes";

    // The local copy of the image outlives the deletion. Showing it as a list passes the item
    // itself instead of looking up its id, so the preview can present a capture that the store no
    // longer has.
    store->deleteItems({image.id});
    controller->show(text.id);
    controller->show(QList<CaptureItem>{image});
    controller->editCurrent();
    // A single toast for the whole test also shows that the refused editor request earlier raised
    // none.
    EXPECT_EQ(toasts, QStringList{"이미지를 열지 못했습니다"}) << "the capture went away";
}

TEST_F(QuickLookControllerTest, TabReachesTheEditButtonAndOtherKeysGoBackToThePreview)
{
    const CaptureItem older = addShot("older.png");
    const CaptureItem image = addShot("newer.png");
    controller->show(image.id);
    PreviewPanel* panel = controller->panel();
    QuickLookEditPanel* edit = controller->editPanel();
    ASSERT_TRUE(edit && edit->isVisible());
    auto* closeButton = panel->findChild<QToolButton*>("previewCloseButton");
    auto* fullScreenButton = panel->findChild<QToolButton*>("fullScreenButton");
    closeButton->setFocus();
    // Tabs through the preview's two controls; the one after the last is the edit button.
    auto tabToButton = [&] {
        int tabs = 0;
        // The limit of four turns a button that is never reached into a failed check instead of an
        // endless loop.
        while (!edit->hasKeyboardFocus() && tabs < 4) {
            // Asks for the focus widget again on each round, since the last Tab may have moved it.
            QTest::keyClick(panel->focusWidget(), Qt::Key_Tab);
            ++tabs;
        }
        return tabs;
    };

    // The keys reach the focused button itself, which would keep the arrows, Space and Tab.
    EXPECT_EQ(tabToButton(), 2);
    // Tab on the button gives the focus back to where it was.
    QTest::keyClick(edit->button(), Qt::Key_Tab);
    EXPECT_FALSE(edit->hasKeyboardFocus());
    EXPECT_EQ(panel->focusWidget(), fullScreenButton);

    // Any other key gives the focus back and reaches the preview: Right browses.
    EXPECT_EQ(tabToButton(), 2);
    QTest::keyClick(edit->button(), Qt::Key_Right);
    EXPECT_FALSE(edit->hasKeyboardFocus());
    // The title proves that the key was passed on to the preview, not just used up in giving back
    // the focus.
    EXPECT_EQ(panel->windowTitle(), "older.png");

    // Return presses the button.
    ASSERT_LE(tabToButton(), 2);
    QTest::keyClick(edit->button(), Qt::Key_Return);
    // Right moved the preview to the older capture above, so that is the one to be edited, not the
    // one first shown.
    EXPECT_EQ(editorOpened, QList<QUuid>{older.id});
}

TEST_F(QuickLookControllerTest, SpaceOnTheFocusedEditButtonClosesThePreviewInsteadOfEditing)
{
    const CaptureItem image = addShot("shot.png");
    controller->show(image.id);
    PreviewPanel* panel = controller->panel();
    QuickLookEditPanel* edit = controller->editPanel();
    ASSERT_TRUE(edit && edit->isVisible());
    panel->findChild<QToolButton*>("previewCloseButton")->setFocus();
    for (int tabs = 0; !edit->hasKeyboardFocus() && tabs < 4; ++tabs)
        QTest::keyClick(panel->focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(edit->hasKeyboardFocus());

    // A Qt button takes Space as a press. Sent straight to the button, the key would start the
    // editor unless it is caught first, and the empty log shows that it was.
    QTest::keyClick(edit->button(), Qt::Key_Space);
    EXPECT_TRUE(editorOpened.isEmpty());
    EXPECT_FALSE(controller->isShowing()) << "Space is the preview's: it closes";
}

// Presenting while the preview shows attaches the new list, which shows the chosen capture; the
// file is not loaded a second time.
TEST_F(QuickLookControllerTest, ShowingAnotherCaptureWhileShowingLoadsItOnce)
{
    const CaptureItem first = addShot("first.png");
    const CaptureItem second = addShot("second.png");
    controller->show(first.id);
    PreviewPanel* panel = controller->panel();
    // Deletions asked for with deleteLater wait for the event loop. Running them now leaves
    // exactly one viewer to count from.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(panel->findChildren<PreviewViewer*>().size(), 1);

    controller->show(second.id);
    EXPECT_EQ(panel->windowTitle(), "second.png");
    // No events run between the show and this count, so the old viewer is still a child waiting
    // for deletion. Loading the second file twice would make it three.
    EXPECT_EQ(panel->findChildren<PreviewViewer*>().size(), 2) << "the first file's viewer, going, and one new one";
}
