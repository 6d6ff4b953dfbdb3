/*
 * Drives the capture stack on a real X display: its layout, the card buttons, and drags out of and
 * into it. The stack, its store and settings live in this process inside a StackRig, while the
 * pointer, the clipboard reader and the other applications act through the X server as a user's
 * would. The tests first start the display, then wait for the cards to come to rest, and only then
 * point at them, because a moving card would be missed. Results are read from the store, the
 * panels, the collected toasts and the lines printed by the other clients.
 */
#include "app/stack/StackRig.h"
#include "app/widgets/OverlayButton.h"
#include "platform/screens/Monitors.h"
#include "support/ClickTarget.h"
#include "support/DragSourceWindow.h"
#include "support/DropTarget.h"
#include "support/SubjectFixtures.h"
#include "support/TextFixtures.h"
#include "support/Pointer.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// Looks at the horizontal position only, so it suits monitors standing side by side. Null when x
// lies outside them.
QScreen* screenAt(int x)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().left() <= x && x < screen->geometry().right())
            return screen;
    }
    return nullptr;
}

// Every card's panel shown and at rest where the layout put it.
bool settled(const StackRig& rig, const QList<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        FloatingPanel* panel = rig.stack->panel(id);
        if (!panel || !panel->isVisible() || !panel->windowHandle()->isExposed() || panel->windowOpacity() < 1)
            return false;
    }
    // Animation is asked of the whole stack, so a card not in the list that is still moving also
    // delays the result.
    return !rig.stack->isAnimating();
}

// One capture added, its card shown and at rest.
QUuid addShownShot(StackRig& rig)
{
    const QUuid id = rig.addShot("shot.png").id;
    // EXPECT and not ASSERT, because a fatal check returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(waitUntil([&] { return settled(rig, {id}); }));
    return id;
}

// Hovers the card until its buttons take clicks, then clicks the named one.
void clickButton(CardView* card, const char* name)
{
    const QPoint centre = card->mapToGlobal(card->rect().center());
    // Two moves, so that the pointer really travels even if it already rests on the centre.
    // Without motion there may be no enter or hover event to bring up the buttons.
    movePointer(centre + QPoint(-3, -3));
    movePointer(centre);
    ASSERT_TRUE(waitUntil([&] { return card->overlayAlpha() == 1; })) << "the overlay never faded in";
    // Buttons are found by object name. A fatal check here leaves only this helper, so the calling
    // test goes on and fails at its own wait.
    auto* button = card->findChild<OverlayButton*>(name);
    ASSERT_TRUE(button);
    clickAt(button->mapToGlobal(button->rect().center()));
}

} // namespace

TEST(StackX, CardsStackAtTheLowerRightOfTheActiveMonitorAndFollowTheEdgeSetting)
{
    startXApplication({.monitors = 2, .windowManager = true});
    // Qt may learn of the second monitor only after some events have run, and the lookup below
    // needs it.
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    StackRig rig;
    QScreen* right = screenAt(2000);
    ASSERT_TRUE(right);
    rig.activeScreen.setNumber(Monitors::displayNumber(right));
    const QRect visible = right->availableGeometry();

    const QList<QUuid> ids = {rig.addShot("a.png", {1920, 1080}, QColor(200, 60, 40)).id,
                              rig.addShot("b.png", {800, 800}, QColor(60, 160, 60)).id,
                              rig.addShot("c.png", {1280, 720}, QColor(40, 90, 200)).id};
    ASSERT_TRUE(waitUntil([&] { return settled(rig, ids); }));

    const QRect footer = rig.stack->footerPanel()->geometry();
    // QRect's right and bottom are the last pixels inside, so 1 is added to get the edges. With
    // edges at 3840 and 1080, the 224 by 28 footer starts at x 3840 - 16 - 224 = 3600 and y 1080 -
    // 16 - 28 = 1036.
    EXPECT_EQ(footer, QRect(visible.right() + 1 - 16 - 224, visible.bottom() + 1 - 16 - 28, 224, 28));
    // Holds the edge just below the next card, 10 above whatever lies under it. A footer starting
    // at 1036 puts the lowest card's edge at 1026, and if that card starts at 900 the next one
    // ends at 890.
    int bottom = footer.top() - 10;
    for (const QUuid& id : ids) { // oldest lowest, each card above the one before
        const QRect frame = *rig.stack->cardFrame(id);
        EXPECT_EQ(frame.left(), footer.left());
        EXPECT_EQ(frame.bottom() + 1, bottom);
        bottom = frame.top() - 10;
    }
    // The square picture is the tallest in proportion of the three, and its card stays lower than
    // the 224 the footer is wide.
    EXPECT_EQ(rig.stack->cardFrame(ids[1])->height(), 202);
    EXPECT_EQ(rig.footer()->labelText(), QString::fromUtf8("⠿ 3개 모두 끌기"));
    // The last capture added is the newest, marked by a border of 2 against 1 on an older card.
    EXPECT_TRUE(rig.card(ids[2])->isNewest());
    EXPECT_EQ(rig.card(ids[2])->borderWidth(), 2);
    EXPECT_EQ(rig.card(ids[0])->borderWidth(), 1);
    const QString shot = outputFolder("StackX") + "/stack-lower-right.png";
    QTest::qWait(100); // let the panels paint
    ASSERT_TRUE(right->grabWindow(0).save(shot));
    std::cout << "screenshot: " << shot.toStdString() << std::endl;

    // The cards are already on screen, so this covers moving a live stack and not just placing a
    // new one. Both the cards and the footer keep the margin of 16, now from the left.
    rig.settings.setEdge(StackEdge::left);
    ASSERT_TRUE(waitUntil([&] { return settled(rig, ids); }));
    for (const QUuid& id : ids)
        EXPECT_EQ(rig.stack->cardFrame(id)->left(), visible.left() + 16);
    EXPECT_EQ(rig.stack->footerPanel()->geometry().left(), visible.left() + 16);
    QTest::qWait(100);
    right->grabWindow(0).save(outputFolder("StackX") + "/stack-lower-left.png");
}

// The foreign window is made active before the stack appears. Afterwards the X server must still
// name it as active and Qt must have no focus window, so neither showing the card nor clicking on
// it may take the focus.
TEST(StackX, ClosingACardLeavesTheApplicationInFrontActive)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    X11Probe probe;
    ForeignWindow front;
    ASSERT_TRUE(front.activate(probe));
    StackRig rig;
    const QUuid id = addShownShot(rig);

    clickButton(rig.card(id), "closeButton");

    ASSERT_TRUE(waitUntil([&] { return !rig.stack->panel(id); }));
    EXPECT_FALSE(rig.store->item(id)->isOnStack);
    EXPECT_EQ(probe.activeWindow(), front.id());
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
}

TEST(StackX, CopyOnACardOffersTheFileAndItsBytes)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    StackRig rig;
    const QUuid id = addShownShot(rig);

    clickButton(rig.card(id), "copyButton");
    ASSERT_TRUE(waitUntil([&] { return !rig.toasts.isEmpty(); }));

    // This process owns the clipboard and has to answer xclip's request itself, so its events must
    // keep running while the tool waits.
    const ToolResult targets = runServing({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
    ASSERT_EQ(targets.exitCode, 0);
    const QList<QByteArray> offered = targets.output.split('\n');
    EXPECT_TRUE(offered.contains("image/png")) << targets.output.toStdString();
    EXPECT_TRUE(offered.contains("text/uri-list")) << targets.output.toStdString();
    const ToolResult png = runServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
    EXPECT_EQ(png.output, readFile(rig.capturePath("shot.png")));
    const ToolResult uris = runServing({"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"});
    // Only the start is compared, because a uri-list ends its lines with a line break after the
    // address.
    EXPECT_TRUE(uris.output.startsWith(QUrl::fromLocalFile(rig.capturePath("shot.png")).toEncoded()));
    EXPECT_TRUE(waitUntil([&] { return !rig.stack->panel(id); })) << "copying closes the card after use";
}

TEST(StackX, SaveOnACardPutsACopyInTheExportFolder)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    StackRig rig;
    const QUuid id = addShownShot(rig);

    clickButton(rig.card(id), "saveButton");

    // The toast is awaited first, so that the exported file is finished before its bytes are
    // compared with the capture's.
    ASSERT_TRUE(waitUntil([&] { return !rig.toasts.isEmpty(); }));
    EXPECT_EQ(rig.toasts.first(), QString::fromUtf8("Export에 저장했습니다"));
    EXPECT_EQ(readFile(rig.home.path() + "/Export/shot.png"), readFile(rig.capturePath("shot.png")));
    EXPECT_TRUE(waitUntil([&] { return !rig.stack->panel(id); }));
}

namespace {

QPoint centreOf(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// A display with a window manager, another application to drop on, and the stack.
struct DragScene {
    // Members are initialised in order of declaration. The comma expression starts the application
    // in the first one, before the drop target and the stack need a display, and then simply
    // yields true.
    bool started = (startXApplication({.width = 1600, .height = 900, .windowManager = true}), true);
    DropTarget target{QRect(100, 100, 500, 400)};
    StackRig rig;
};

} // namespace

TEST(StackX, ACardDraggedToAnotherApplicationGoesAsItsFileAndLeavesTheStack)
{
    DragScene scene;
    auto& [started, target, rig] = scene;
    ASSERT_TRUE(target.waitFor("ready"));
    const QUuid id = addShownShot(rig);

    ASSERT_TRUE(dragWithPointer(centreOf(rig.card(id)), target.centre()));

    ASSERT_TRUE(target.waitFor("done"));
    EXPECT_TRUE(target.lines().contains("actions 1")) << target.lines().join(" | ").toStdString();
    EXPECT_TRUE(target.lines().contains("url " + QUrl::fromLocalFile(rig.capturePath("shot.png")).toEncoded()));
    EXPECT_TRUE(waitUntil([&] { return !rig.stack->panel(id); }));
    // Closing takes the capture off the stack but keeps it in the store, so the item can still be
    // looked up.
    EXPECT_FALSE(rig.store->item(id)->isOnStack);
}

TEST(StackX, AStoreChangeDuringADragKeepsThePanelTheDragStartedFrom)
{
    DragScene scene;
    auto& [started, target, rig] = scene;
    ASSERT_TRUE(target.waitFor("ready"));
    const QUuid id = addShownShot(rig);
    // A QPointer turns null when its object is deleted, which makes the panel's lifetime visible
    // without keeping it alive.
    const QPointer<FloatingPanel> source = rig.stack->panel(id);
    bool aliveAfterClosing = false;
    // Closed by another road while the drag runs, long enough for the slide-out to finish.
    QTimer::singleShot(150, [&] { rig.store->close(id); });
    // Checks 150 ms after a slide-out begun by the close could have ended. The flag starts false,
    // so the test also fails if this check never ran during the drag.
    QTimer::singleShot(150 + StackController::slideOutMs + 150, [&] { aliveAfterClosing = !source.isNull(); });

    // The drag must last longer than both timers, which fire while it is in progress.
    ASSERT_TRUE(dragWithPointer(centreOf(rig.card(id)), target.centre()));

    EXPECT_TRUE(aliveAfterClosing);
    ASSERT_TRUE(target.waitFor("done"));
    EXPECT_TRUE(waitUntil([&] { return source.isNull(); })) << "the panel goes once the drag is over";
}

TEST(StackX, TheFooterDragsEveryCaptureOutAndClosesThem)
{
    DragScene scene;
    auto& [started, target, rig] = scene;
    ASSERT_TRUE(target.waitFor("ready"));
    const QUuid older = rig.addShot("older.png").id;
    const QUuid newer = rig.addShot("newer.png").id;
    ASSERT_TRUE(waitUntil([&] { return settled(rig, {older, newer}); }));
    QWidget* footer = rig.footer();
    // A point 30 in from the left edge, at mid height, so that the press lands on the label and
    // not elsewhere in the footer.
    const QPoint onLabel = footer->mapToGlobal(QPoint(30, footer->height() / 2));

    ASSERT_TRUE(dragWithPointer(onLabel, target.centre()));

    ASSERT_TRUE(target.waitFor("done"));
    const QStringList lines = target.lines();
    const int newest = lines.indexOf("url " + QUrl::fromLocalFile(rig.capturePath("newer.png")).toEncoded());
    const int oldest = lines.indexOf("url " + QUrl::fromLocalFile(rig.capturePath("older.png")).toEncoded());
    // Needed before the next check: with the newest missing at -1 and the oldest found at 0,
    // "newest + 1" would still match.
    ASSERT_GE(newest, 0) << lines.join(" | ").toStdString();
    EXPECT_EQ(oldest, newest + 1) << "the newest capture leads the pile";
    EXPECT_TRUE(waitUntil([&] { return rig.store->stackItems().isEmpty(); }));
    EXPECT_EQ(rig.historyShown, 0) << "a drag is not a click";
}

TEST(StackX, WhenTheActiveMonitorGoesTheStackMovesToTheOneLeft)
{
    startXApplication({.monitors = 2, .windowManager = true});
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    StackRig rig;
    rig.activeScreen.setNumber(Monitors::displayNumber(screenAt(2000)));
    const QUuid id = addShownShot(rig);
    // Makes sure that the card starts on the right monitor, or the move checked below would prove
    // nothing.
    ASSERT_GE(rig.stack->cardFrame(id)->left(), 1920);

    // Removes the logical monitor from the running X server, so Qt hears of it as it would of an
    // unplugged screen.
    ASSERT_EQ(runTool({"xrandr", "--delmonitor", "RIGHT"}).exitCode, 0);

    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 1; }));
    const QRect remaining = QGuiApplication::screens().first()->availableGeometry();
    // The frame may be absent for a moment during the change, so it is tested before it is
    // dereferenced.
    EXPECT_TRUE(waitUntil([&] { return rig.stack->cardFrame(id) && remaining.contains(*rig.stack->cardFrame(id)); }));
    EXPECT_FALSE(rig.stack->isAnimating()) << "a screen change lays out without animation";
}

namespace {

// An image written into the captures folder and added the way a capture is, its card shown.
QUuid addShownImage(StackRig& rig, const QImage& image)
{
    const QString path = rig.capturePath("picture.png");
    writeFile(path, encoded(image, "png"));
    // A refused file gives the id of a blank item, so the failure shows up in the wait below
    // instead of in an unchecked access.
    const QUuid id = rig.store->intake().add(path, QStringLiteral("Terminal")).value_or(CaptureItem{}).id;
    EXPECT_TRUE(waitUntil([&] { return settled(rig, {id}); }));
    return id;
}

} // namespace

TEST(StackX, TheCutOutButtonAddsTheSubjectOnTransparency)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    StackRig rig;
    const SubjectFixture fixture = subjectFixture(Backdrop::flat, {480, 320});
    const QUuid id = addShownImage(rig, fixture.image);

    clickButton(rig.card(id), "cutoutButton");
    // The wait is up to two minutes, since finding the subject takes far longer than a plain
    // button action.
    ASSERT_TRUE(waitUntil([&] { return !rig.toasts.isEmpty(); }, 120000));
    EXPECT_EQ(rig.toasts, QStringList{QString::fromUtf8("배경을 제거했습니다")});
    // The original stays in the store and the cut-out is appended after it, which is why the last
    // item is the one opened.
    ASSERT_EQ(rig.store->items().size(), 2);
    const QImage cutOut(rig.store->files().fileURL(rig.store->items().last()));
    ASSERT_FALSE(cutOut.isNull());
    EXPECT_TRUE(cutOut.hasAlphaChannel());
    EXPECT_LT(cutOut.width(), fixture.image.width()) << "cropped to the subject";
    EXPECT_LT(cutOut.height(), fixture.image.height()) << "cropped to the subject";
    // The crop follows the subject's bounds, yet the corners must still be clear and the middle
    // fully opaque. That tells a real mask from a plain rectangular crop.
    for (const QPoint corner : {QPoint(0, 0), QPoint(cutOut.width() - 1, 0), QPoint(0, cutOut.height() - 1),
                                QPoint(cutOut.width() - 1, cutOut.height() - 1)})
        EXPECT_EQ(cutOut.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(cutOut.pixelColor(cutOut.width() / 2, cutOut.height() / 2).alpha(), 255);
}

// An even grey picture has nothing to cut out. The button must then answer with a message alone
// and add no item to the store.
TEST(StackX, TheCutOutButtonOnABlankPictureFindsNoSubject)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    StackRig rig;
    const QUuid id = addShownImage(rig, solidImage({320, 200}, QColor(230, 230, 230)));

    clickButton(rig.card(id), "cutoutButton");
    ASSERT_TRUE(waitUntil([&] { return !rig.toasts.isEmpty(); }, 120000));
    EXPECT_EQ(rig.toasts, QStringList{QString::fromUtf8("피사체를 찾지 못했습니다")});
    EXPECT_EQ(rig.store->items().size(), 1);
}

TEST(StackX, TheTextButtonPutsTheRecognisedTextOnTheClipboard)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    StackRig rig;
    const TextFixture fixture = textFixtures().first(); // Korean and English
    const QUuid id = addShownImage(rig, fixture.image);

    clickButton(rig.card(id), "textButton");
    ASSERT_TRUE(waitUntil([&] { return !rig.toasts.isEmpty(); }, 120000));
    // Only the ending is fixed, as the text before it varies with the number of lines recognised.
    EXPECT_TRUE(rig.toasts.first().endsWith(QString::fromUtf8("줄을 복사했습니다"))) << rig.toasts.first().toStdString();
    const ToolResult pasted = runServing({"xclip", "-selection", "clipboard", "-o"});
    ASSERT_EQ(pasted.exitCode, 0);
    // Recognition need not be perfect: more than 0.8 of the characters must agree with the
    // fixture's lines.
    EXPECT_GT(characterAccuracy(fixture.lines, QString::fromUtf8(pasted.output)), 0.8) << pasted.output.toStdString();
}

namespace {

// Lists files and folders alike whose names start with the drop prefix. An empty list means that a
// finished or refused drop left nothing behind.
QStringList dropFolders(const StackRig& rig)
{
    return QDir(rig.store->files().temporaryDirectory()).entryList({"kivano-drop-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

TEST(StackX, AFileDraggedFromAnotherApplicationOntoTheFooterBecomesACapture)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    const QTemporaryDir outside;
    const QString picture = outside.filePath("outside.png");
    writeFile(picture, encoded(solidImage({64, 48}, QColor(10, 200, 90)), "png"));
    // The other client starts first, as in the other drag scenes.
    DragSourceWindow source("file", picture, QRect(100, 100, 300, 200));
    StackRig rig;
    // One capture is on the stack beforehand, so the dropped file has to bring the count to 2.
    addShownShot(rig);
    ASSERT_TRUE(source.waitFor("ready"));

    ASSERT_TRUE(dragWithPointer(source.centre(), centreOf(rig.footer())));

    ASSERT_TRUE(source.waitFor("done"));
    ASSERT_TRUE(waitUntil([&] { return rig.store->items().size() == 2; }));
    EXPECT_EQ(rig.store->items().last().fileName, QString("outside.png"));
    // The source is recorded as a plain file, not under the name of the application it was dragged
    // from.
    EXPECT_EQ(rig.store->items().last().sourceApp, QString::fromUtf8("파일"));
    EXPECT_FALSE(rig.footer()->isDropTarget());
}

namespace {

QString writtenPicture(const QTemporaryDir& folder)
{
    const QString picture = folder.filePath("promised.png");
    writeFile(picture, encoded(solidImage({40, 30}, QColor(200, 20, 120)), "png"));
    return picture;
}

// A file promised by another client in `mode`, dragged onto a card.
struct PromiseScene {
    explicit PromiseScene(const QString& mode) : source(mode, picture, QRect(100, 100, 300, 200)) {}

    // The other client ends the drag.
    bool drop()
    {
        // The order matters: the source must be ready before the pointer presses on it, and it
        // reports "done" only after the drop. A step that fails skips the rest.
        return source.waitFor("ready") && dragWithPointer(source.centre(), centreOf(rig.card(id))) && source.waitFor("done");
    }

    // The order of these members is the order of set-up. The application comes first, the picture
    // is written before the source that is built from its path, and the rig exists before a shot
    // is added to it.
    QApplication& application = startXApplication({.width = 1600, .height = 900, .windowManager = true});
    const QTemporaryDir outside;
    const QString picture = writtenPicture(outside);
    DragSourceWindow source;
    StackRig rig;
    const QUuid id = addShownShot(rig);
};

// One capture with the promised bytes, and no drop folder left.
void dropPromiseOnACard(const QString& mode)
{
    PromiseScene scene(mode);
    StackRig& rig = scene.rig;
    ASSERT_TRUE(scene.drop()) << scene.source.lines().join(" | ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return rig.store->items().size() == 2; })) << rig.toasts.join(" | ").toStdString();
    const CaptureItem added = rig.store->items().last();
    EXPECT_EQ(added.fileName, QString("promised.png"));
    EXPECT_EQ(readFile(rig.store->files().fileURL(added)), readFile(scene.picture));
    // Checked without waiting, so the drop folder must already be gone when the new item appears
    // in the store.
    EXPECT_TRUE(dropFolders(rig).isEmpty());
    EXPECT_FALSE(rig.card(scene.id)->isDropTarget());
    // Compared last, so that a warning raised at any point of the drop still shows here.
    EXPECT_TRUE(rig.toasts.isEmpty()) << rig.toasts.join(" | ").toStdString();
}

} // namespace

// In a direct save the receiver names a place and the source writes the file there itself. The
// drop folder is that place, and the capture is taken from it.
TEST(StackX, AFilePromisedByDirectSaveOntoACardBecomesACaptureAndItsFolderGoes)
{
    dropPromiseOnACard("xds");
}

// Here the source does not write the file and hands its bytes over instead. The outcome must be
// the same as for a file written by the source, down to the name and the removed folder.
TEST(StackX, ADirectSaveSourceThatSendsTheBytesHasThemWrittenByUs)
{
    dropPromiseOnACard("xds-fallback");
}

// The refusal rests on the announced size. The source would print a line on starting its transfer,
// so the lack of that line shows that no bytes were requested.
TEST(StackX, ADirectSaveSourceAnnouncingMoreBytesThanAnImportMayHoldIsRefusedBeforeTheyAreRead)
{
    PromiseScene scene("xds-huge");
    ASSERT_TRUE(scene.drop()) << scene.source.lines().join(" | ").toStdString();
    EXPECT_FALSE(scene.source.lines().contains("transfer started")) << "the bytes were never asked for";
    ASSERT_TRUE(waitUntil([&] { return !scene.rig.toasts.isEmpty(); }));
    EXPECT_EQ(scene.rig.store->items().size(), 1);
    // The folder made for the promise must go after a refusal as well, though it may take a moment
    // longer.
    EXPECT_TRUE(waitUntil([&] { return dropFolders(scene.rig).isEmpty(); }));
}

TEST(StackX, ACardDraggedOntoAnotherCardIsNotTaken)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    StackRig rig;
    const QUuid lower = rig.addShot("lower.png").id;
    const QUuid upper = rig.addShot("upper.png").id;
    ASSERT_TRUE(waitUntil([&] { return settled(rig, {lower, upper}); }));
    bool highlighted = false;
    QTimer watch;
    // A highlight would be gone by the time the drag returns, so it is sampled every 10 ms on the
    // way. The flag stays true once set, and a card that has vanished is passed over.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const QUuid& id : {lower, upper})
            highlighted = highlighted || (rig.card(id) && rig.card(id)->isDropTarget());
    });
    watch.start(10);

    ASSERT_TRUE(dragWithPointer(centreOf(rig.card(upper)), centreOf(rig.card(lower))));

    // The source card may still be finishing its drag when the pointer is released, so the state
    // is read only after that has ended.
    ASSERT_TRUE(waitUntil([&] { return !rig.card(upper) || !rig.card(upper)->isDragging(); }));
    EXPECT_FALSE(highlighted);
    EXPECT_EQ(rig.store->items().size(), 2);
    EXPECT_TRUE(rig.store->item(upper)->isOnStack) << "a drag nobody took closes nothing";
}
