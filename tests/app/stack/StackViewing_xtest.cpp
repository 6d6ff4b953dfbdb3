/*
 * Tests the preview, the hover keys, the card overlay and the edit button on a real X display with
 * a window manager. Pointer moves, clicks and keys are sent as input, and the results come back
 * later through the event loop, so nearly every check polls with waitUntil. Each test starts the X
 * application first, then builds a ViewingRig, adds shots and waits for them to settle before
 * aiming at a card. Where the window manager has the last word, frames and stacking are read from
 * the X server instead of from Qt.
 */
#include "app/stack/StackRig.h"

#include "app/services/FocusRestorer.h"
#include "app/stack/HoverShortcuts.h"
#include "app/stack/PinController.h"
#include "app/stack/PinPanel.h"
#include "app/stack/PreviewViewer.h"
#include "app/stack/QuickLookController.h"
#include "app/stack/VideoViewer.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/media/MoviePlayer.h"
#include "platform/workspace/AppActivation.h"
#include "support/ClickTarget.h"
#include "support/Pointer.h"
#include "support/PulseServer.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QWindow>
#include <QLineEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// The helpers are separate programs, so the focus or key grab they hold belongs to another X
// client, as it would with a real application.
const QString kClient = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/focus-client/kivano-focus-client");
const QString kKeyGrab = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/keygrab/kivano-test-keygrab");

std::chrono::milliseconds steadyNow()
{
    // Time since the steady clock's epoch, which never jumps when the wall clock is set. The
    // previews and the hover keys share it, so their timings are comparable.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// A stack whose cards toggle the preview when clicked and hold the hover keys while the pointer
// rests on them, as in the program.
struct ViewingRig {
    ViewingRig()
    {
        // The stack is already built here, and its hooks reach previews and hover through this.
        // That works because no card exists until the constructor has returned, so no hook can
        // fire while either pointer is still null.
        previews = std::make_unique<QuickLookController>(QuickLookController::Environment{
            stack.store.get(), &FocusRestorer::shared(), [this](const QUuid& id) { return stack.stack->cardFrame(id); },
            [this](const QString& text, const QString&, double) { stack.toasts << text; },
            [this](const QUuid& id, std::function<void()>) {
                // Notes the full-screen state at the moment of the request, which a test could no
                // longer find out afterwards.
                editorOpened.append({id, previews->panel()->isFullScreen()});
                return false;
            },
            [this] { return stack.home.runtimeDir(); },
            &steadyNow,
            &stack.media});
        hover = std::make_unique<HoverShortcuts>(HoverShortcuts::Environment{
            &keys, stack.store.get(), [this](const QUuid& id) { stack.actions->copy(id, true); },
            [this](const QUuid& id) { stack.actions->save(id, true); },
            [this](const QUuid& id) { stack.store->close(id); }, [](const QUuid&) {},
            [this](const QUuid& id) { previews->toggle(id); }, &steadyNow, [] { return QCursor::pos(); }});
    }

    // Both the pointer leaving a card and the rig's cardLeft callback end in mouseLeft, so a card
    // that goes away under a resting pointer gives up its keys as well.
    StackRig stack{CardHooks{[this](const QUuid& id) { previews->toggle(id); },
                             [this](const QUuid& id, QWidget* window) { hover->mouseMoved(id, window); },
                             [this](const QUuid& id) { hover->mouseLeft(id); }},
                   [this](const QUuid& id) { hover->mouseLeft(id); }};
    // Declared after the stack and before hover, so on destruction hover goes first, while the key
    // centre and store it points to still exist.
    HotKeyCenter keys{KeyGrabber::forPlatform()};
    std::unique_ptr<QuickLookController> previews;
    std::unique_ptr<HoverShortcuts> hover;
    // Each capture the editor was asked for, and whether the preview was in full screen then.
    QList<QPair<QUuid, bool>> editorOpened;
};

// Stricter than asking whether an animation runs: each listed card must have a visible, fully
// opaque panel. A card that does not fit has no panel and would never pass, so give it only ids
// that are shown.
bool settled(ViewingRig& rig, const QList<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        FloatingPanel* panel = rig.stack.stack->panel(id);
        if (!panel || !panel->isVisible() || panel->windowOpacity() < 1)
            return false;
    }
    return !rig.stack.stack->isAnimating();
}

void hoverCard(ViewingRig& rig, const QUuid& id)
{
    CardView* card = rig.stack.card(id);
    ASSERT_TRUE(card);
    const QPoint centre = card->mapToGlobal(card->rect().center());
    // The first move lands 3 points off centre, so the second is a real motion even when the
    // pointer already rested on the centre.
    movePointer(centre + QPoint(-3, -3));
    movePointer(centre);
    // A failed ASSERT leaves only this helper; the calling test records the failure and carries
    // on.
    ASSERT_TRUE(waitUntil([&] { return rig.hover->activeID() == id; })) << "hover keys never came";
}

void key(const char* keys)
{
    // xdotool sends the key through the X server, so it meets key grabs and the current focus just
    // as a typed key does.
    runServing({"xdotool", "key", keys});
}

qint64 frontPid()
{
    const auto front = AppActivation::system().frontmostApp();
    // -1 matches no process id, so comparing it with a spawned client simply fails while nothing
    // is in front.
    return front ? front->pid : -1;
}

// The preview of one capture, shown and holding the keyboard.
PreviewPanel* shownPreview(ViewingRig& rig, const QUuid& id)
{
    if (!waitUntil([&] { return settled(rig, {id}); }))
        return nullptr;
    rig.previews->show(id);
    PreviewPanel* panel = rig.previews->panel();
    // Waits for the keyboard focus because keys sent later go to whichever window has it; without
    // the wait they could reach another one.
    return panel && waitUntil([&] { return panel->isKey(); }) ? panel : nullptr;
}

// The preview of a new image capture with its edit button showing; nulls when either failed.
std::pair<PreviewPanel*, QuickLookEditPanel*> shownWithEditButton(ViewingRig& rig)
{
    PreviewPanel* panel = shownPreview(rig, rig.stack.addShot("shot.png").id);
    QuickLookEditPanel* edit = panel ? rig.previews->editPanel() : nullptr;
    return {panel, edit && waitUntil([&] { return edit->isVisible(); }) ? edit : nullptr};
}

void save(QWidget* window, const QString& name)
{
    // The picture is for looking at; whether it was written is not checked.
    window->grab().save(outputFolder("StackViewingOnX") + "/" + name);
}

// Opens the context menu where the pointer is and finds its row titled `title`; null when no
// menu came or it has no such row.
QAction* openMenuRow(const char* title)
{
    // Button 3 is the right button in X. The menu stays open when this returns, so the caller must
    // pick a row or close it.
    clickPointer(3);
    if (!waitUntil([] { return QApplication::activePopupWidget() != nullptr; }))
        return nullptr;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // The popup may be something other than a QMenu; the empty list then makes the search fall
    // through to null.
    for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
        if (action->text() == QString::fromUtf8(title))
            return action;
    }
    return nullptr;
}

// The cards showing their overlay or taking the pointer's moves as a hover.
QList<QUuid> hoveredCards(ViewingRig& rig)
{
    QList<QUuid> hovered;
    for (const CaptureItem& item : rig.stack.store->stackItems()) {
        CardView* card = rig.stack.card(item.id);
        // Either sign is enough: an overlay still fading out counts although the card no longer
        // hovers, and so does a hovering card whose overlay has not appeared yet.
        if (card && card->isVisible() && (card->overlayAlpha() > 0 || card->isHovering()))
            hovered.append(item.id);
    }
    return hovered;
}

QList<QUuid> shownCards(ViewingRig& rig)
{
    QList<QUuid> shown;
    for (const CaptureItem& item : rig.stack.store->stackItems()) {
        // Keeps the store's order and leaves out the captures that did not fit and so have no
        // panel.
        if (rig.stack.stack->panel(item.id))
            shown.append(item.id);
    }
    return shown;
}

} // namespace

TEST(StackViewingOnX, ClickingACardBrowsesTheStackAndEscHandsTheFocusBack)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    const pid_t client = xSession().spawn({kClient});
    // The helper has to be in front before tracking starts and its window is noted, because that
    // window is the one Esc must hand the focus back to.
    ASSERT_TRUE(waitUntil([&] { return frontPid() == client; })) << "the helper is in front";
    FocusRestorer::shared().startTrackingOtherApps();
    X11Probe probe;
    const uint32_t helperWindow = probe.activeWindow();

    ViewingRig rig;
    QList<QUuid> ids;
    for (int i = 0; i < 5; ++i) {
        ids << rig.stack.addShot(QString("shot%1.png").arg(i), {480, 270}, QColor::fromHsv(i * 60, 200, 200)).id;
    }
    ASSERT_TRUE(waitUntil([&] { return settled(rig, ids); }));

    CardView* third = rig.stack.card(ids[2]);
    clickAt(third->mapToGlobal(third->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return rig.previews->isShowing(); })) << "the click shows the preview";
    PreviewPanel* panel = rig.previews->panel();
    // The preview counts from the newest: of five shots, ids[4] is 0, ids[3] is 1 and ids[2] is 2.
    // Right then goes on to ids[1], "shot1.png".
    EXPECT_EQ(panel->currentIndex(), 2) << "the third newest";
    EXPECT_EQ(panel->windowTitle(), "shot2.png");
    // Focus is needed for the keys below and a first paint for the saved picture; the two can
    // arrive in either order.
    ASSERT_TRUE(waitUntil([&] { return panel->isKey() && panel->viewer() && panel->viewer()->hasPainted(); }));
    save(panel, "preview-third.png");
    EXPECT_TRUE(rig.previews->editPanel()->isVisible()) << "an image: the edit button shows";
    const QRect edit = rig.previews->editPanel()->frameGeometry();
    EXPECT_EQ(edit.right(), panel->frameGeometry().right());
    // bottom() + 1 is the edge just past the button, and the 2 after it is the gap.
    EXPECT_EQ(edit.bottom() + 1 + 2, panel->frameGeometry().top()) << "2 above the preview";

    key("Right");
    EXPECT_TRUE(waitUntil([&] { return panel->windowTitle() == "shot1.png"; })) << "Right browses older";
    save(panel, "preview-older.png");

    key("Escape");
    EXPECT_TRUE(waitUntil([&] { return !rig.previews->isShowing(); }));
    EXPECT_TRUE(waitUntil([&] { return probe.activeWindow() == helperWindow; })) << "the helper is active again";
}

TEST(StackViewingOnX, AVideoPlaysWithoutASoundServerAndHasNoEditButton)
{
    // Declared before the application starts, so it is in place before any sound is set up, and it
    // is destroyed last.
    NoPulseServer noSound;
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    ViewingRig rig;
    const QString movie = rig.stack.capturePath("clip.mp4");
    // Makes a three-second 320 x 240 clip in one flat colour, 25 frames a second, with a tone. The
    // sound track matters: the player must cope with sound it has no output for, not with a silent
    // file.
    const ToolResult made = runTool({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "color=c=0xFF6B35:s=320x240:r=25:d=3", "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=3", "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
                                     movie});
    ASSERT_EQ(made.exitCode, 0);
    // Built by hand because addShot writes a PNG. The image is added after it and is therefore
    // newer, so Right goes from the image to the clip.
    CaptureItem video;
    video.id = QUuid::createUuid();
    video.fileName = "clip.mp4";
    video.pixelWidth = 320;
    video.pixelHeight = 240;
    rig.stack.store->append(video);
    const QUuid image = rig.stack.addShot("still.png").id;

    rig.previews->show(image);
    PreviewPanel* panel = rig.previews->panel();
    // The key goes to the window with the focus: the preview has it once the window manager gives it.
    ASSERT_TRUE(waitUntil([&] { return panel->isKey() && rig.previews->editPanel()->isVisible(); }));
    key("Right");
    ASSERT_TRUE(waitUntil([&] { return panel->windowTitle() == "clip.mp4"; }));
    EXPECT_TRUE(waitUntil([&] { return !rig.previews->editPanel()->isVisible(); })) << "no edit button on a video";

    auto* viewer = qobject_cast<VideoViewer*>(panel->viewer());
    ASSERT_TRUE(viewer);
    MoviePlayer* player = viewer->player();
    EXPECT_FALSE(player->hasSoundOutput());
    // A position past half a second shows that time advances although no sound output is there to
    // pace it.
    EXPECT_TRUE(waitUntil([&] { return player->isPlaying() && player->position() > 0.5; }))
        << "plays on a steady clock: " << player->position();
    ASSERT_TRUE(viewer->hasPainted());
    // The middle pixel of the 320 x 240 frame. The tolerance of 8 allows for lossy encoding and
    // colour conversion.
    const QColor centre = player->currentFrame().pixelColor(160, 120);
    EXPECT_TRUE(sameColour(centre, QColor(0xFF, 0x6B, 0x35), 8)) << centre.name().toStdString();
    save(panel, "preview-video.png");
    // Needs more than the usual wait, since the clip itself lasts three seconds. The position
    // checked next tells reaching the end from stopping early or jumping back to the start.
    EXPECT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 10000)) << "stops at the end";
    EXPECT_GT(player->position(), 2.5);
}

TEST(StackViewingOnX, HoverKeysActOnTheCardUnderThePointer)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    const QString ready = QDir::tempPath() + "/kivano-keygrab-ready-" + QString::number(QCoreApplication::applicationPid());
    // A file left by an earlier run with the same process id would end the wait below before the
    // helper holds the key.
    QFile::remove(ready);
    xSession().spawn({kKeyGrab, ready, "s"});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); })) << "the helper holds Ctrl+S";

    ViewingRig rig;
    const QUuid first = rig.stack.addShot("first.png").id;
    ASSERT_TRUE(waitUntil([&] { return settled(rig, {first}); }));
    hoverCard(rig, first);
    // X lets only one client grab a key combination, so this registration has to fail. The point
    // is that the other hover keys are still registered.
    EXPECT_FALSE(rig.keys.isRegistered(101)) << "Ctrl+S is the helper's";
    EXPECT_TRUE(rig.keys.isRegistered(100));
    // Emptied first, so the URLs found below can only come from this copy.
    QGuiApplication::clipboard()->clear();
    key("ctrl+c");
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->mimeData()->hasUrls(); })) << "Ctrl+C still copies";
    EXPECT_TRUE(waitUntil([&] { return !rig.stack.store->item(first)->isOnStack; })) << "and closes after use";
    QFile::remove(ready);
}

TEST(StackViewingOnX, AMoveAfterTheIdleReleaseTakesTheKeysBackOverTheButtons)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    ViewingRig rig;
    const QUuid id = rig.stack.addShot("shot.png").id;
    ASSERT_TRUE(waitUntil([&] { return settled(rig, {id}); }));
    CardView* card = rig.stack.card(id);
    hoverCard(rig, id);
    // The overlay must be fully up before the pointer goes still, so that the later move falls on
    // a button and not on the bare card.
    ASSERT_TRUE(waitUntil([&] { return card->overlayAlpha() == 1; })) << "the buttons show";

    // Nine seconds leave three to spare over the six-second release.
    ASSERT_TRUE(waitUntil([&] { return !rig.hover->activeID(); }, 9000)) << "released after six still seconds";
    // The pointer now rests on the overlay's copy button, in the card's middle.
    movePointer(QCursor::pos() + QPoint(5, 0));
    ASSERT_TRUE(waitUntil([&] { return rig.hover->activeID() == id; })) << "the move took the keys back";
    QGuiApplication::clipboard()->clear();
    key("ctrl+c");
    EXPECT_TRUE(waitUntil([&] {
        // The clipboard may give no data while its contents change hands, so null counts as not
        // yet.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasFormat("image/png");
    })) << "Ctrl+C copied the card";
}

// However the pointer goes, a card it left drops its overlay and its keys.
TEST(StackViewingOnX, ACardDropsItsOverlayOnceThePointerHasLeft)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    ViewingRig rig;
    PinController pins({rig.stack.store.get(), [] { return QGuiApplication::primaryScreen()->availableGeometry(); },
                        [](const QUuid&) {}, [](const QUuid&) {}});
    // The handler refers to pins, which is declared after the rig. The rig looks its handler up on
    // each call, so setting it this late still works.
    rig.stack.pin = [&pins](const QUuid& id) { pins.pin(id); };
    const QUuid id = rig.stack.addShot("shot.png").id;
    ASSERT_TRUE(waitUntil([&] { return settled(rig, {id}); }));
    CardView* card = rig.stack.card(id);
    // Near the top left corner, far from the column: a 224-point card with a 16-point margin
    // starts at 1920 - 16 - 224 = 1680.
    const QPoint away(40, 40);
    // The ways run in this order on the same card and their pins add up: the first leaves one pin
    // panel, and the second waits for two. Reordering them means changing those counts.
    const struct {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"for a new pin",
         [&] {
             auto* pinButton = card->findChild<QWidget*>("pinButton");
             movePointer(pinButton->mapToGlobal(pinButton->rect().center()));
             clickPointer();
             ASSERT_TRUE(waitUntil([&] { return pins.panels().size() == 1 && pins.panels().first()->isVisible(); }));
             movePointer(away);
         }},
        {"for a new pin from its menu",
         [&] {
             QAction* pin = openMenuRow("화면에 고정");
             ASSERT_TRUE(pin);
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             // actionGeometry is in the menu's own coordinates, so it has to be mapped to the
             // screen before the pointer can go there.
             movePointer(menu->mapToGlobal(menu->actionGeometry(pin).center()));
             clickPointer();
             ASSERT_TRUE(waitUntil([&] { return pins.panels().size() == 2; }));
             movePointer(away);
         }},
        {"after its menu closed by Esc", [&] { ASSERT_TRUE(leaveThroughContextMenu(away, MenuClosing::escape)); }},
        {"after its menu closed by a click outside", [&] { ASSERT_TRUE(leaveThroughContextMenu(away, MenuClosing::click)); }},
    };
    for (const auto& way : ways) {
        // Each way starts from a fresh hover with the overlay fully shown; otherwise the check
        // after it could pass on a card that was never hovered.
        hoverCard(rig, id);
        ASSERT_TRUE(waitUntil([&] { return card->overlayAlpha() == 1; })) << way.name;
        way.leave();
        EXPECT_TRUE(waitUntil([&] { return card->overlayAlpha() == 0 && !card->isHovering(); }, 5000)) << way.name;
        EXPECT_FALSE(rig.hover->activeID()) << way.name;
    }
}

// The menu of a card in a full column opens below the pointer; the pointer goes up onto the
// newer card beside the menu, "배경 제거" is picked with the keyboard, and the cut-out arriving
// shifts the column down. No card but the one under the pointer shows its overlay, whether the
// pointer rests there or moves on that card while the removal runs.
TEST(StackViewingOnX, AfterAMenuActionOnlyTheCardUnderThePointerShowsItsOverlay)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    for (const bool movesOnTheOther : {false, true}) {
        ViewingRig rig;
        // Stands in for the real remover and answers after a second, which leaves time to close
        // the menu and move the pointer while the removal still runs.
        rig.stack.removeBackground = [](const QString&, BackgroundRemover::Completion done) {
            QTimer::singleShot(1000, qApp, [done] {
                QImage subject(300, 200, QImage::Format_ARGB32);
                subject.fill(QColor(200, 40, 40));
                done({BackgroundRemover::Outcome::Kind::image, subject});
            });
        };
        for (int i = 0; i < 8; ++i)
            rig.stack.addShot(QString("shot%1.png").arg(i), {480, 270}, QColor::fromHsv(i * 40, 200, 200));
        const QList<QUuid> shown = shownCards(rig);
        // With the whole 1080 points available, 1080 - 70 = 1010 are usable: seven cards take 126
        // + 6 × 136 = 942, and an eighth would need 1078. The column has to be full, or the new
        // card would not push the others down.
        ASSERT_LT(shown.size(), 8) << "the column is full";
        ASSERT_TRUE(waitUntil([&] { return settled(rig, shown); }));
        // The last shown id is the newest card, so source is the second newest, just below it.
        const QUuid source = shown[shown.size() - 2];
        CardView* card = rig.stack.card(source);
        CardView* other = rig.stack.card(shown.last());
        hoverCard(rig, source);
        ASSERT_TRUE(waitUntil([&] { return card->overlayAlpha() == 1; }));

        QAction* cutOut = openMenuRow("배경 제거");
        ASSERT_TRUE(cutOut);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QPoint onOther = other->mapToGlobal(other->rect().center());
        // If the menu covered the other card, the pointer would land on the menu and the test
        // would prove nothing.
        ASSERT_FALSE(menu->geometry().contains(onOther)) << "the other card is beside the menu";
        movePointer(onOther);
        // Comes after the pointer move, which may change the highlighted row, so that Return picks
        // this one.
        menu->setActiveAction(cutOut);
        key("Return");
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        if (movesOnTheOther) {
            // The menu takes the mouse while it is open, so only a move made after it closed
            // reaches the other card. The first pass leaves this out and lets the pointer rest.
            movePointer(onOther + QPoint(4, 2));
            ASSERT_TRUE(waitUntil([&] { return other->overlayAlpha() == 1; }));
        }
        ASSERT_TRUE(waitUntil([&] { return rig.stack.store->stackItems().size() == 9; }, 5000));
        // The list is read afresh on each poll. Requiring it to differ from the old one keeps the
        // layout from before the cut-out from passing as settled.
        ASSERT_TRUE(waitUntil([&] { return settled(rig, shownCards(rig)) && shownCards(rig) != shown; }))
            << "the column shifted";
        QTest::qWait(2 * 140); // any fade under way has ended

        const QList<QUuid> hovered = hoveredCards(rig);
        EXPECT_FALSE(hovered.contains(source)) << "moves on the other card: " << movesOnTheOther;
        // None is accepted too, since a pointer that rests need not bring up an overlay. If there
        // is one, the loop below demands that the pointer is on that card.
        EXPECT_LE(hovered.size(), 1) << movesOnTheOther;
        for (const QUuid& id : hovered)
            EXPECT_TRUE(rig.stack.stack->cardFrame(id)->contains(QCursor::pos())) << movesOnTheOther;
        // Takes the pointer off the column, so the next pass starts with no card hovered.
        movePointer(QPoint(40, 40));
    }
}

TEST(StackViewingOnX, CtrlSSavesSpacePreviewsAndStillnessReleases)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    // An ordinary window with a text field, so that a Space the hover keys let through has
    // somewhere visible to go.
    QWidget helper;
    auto* field = new QLineEdit(&helper);
    helper.setGeometry(100, 100, 300, 80);
    field->setGeometry(10, 10, 280, 40);
    helper.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&helper));
    helper.activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && helper.isActiveWindow(); }));

    ViewingRig rig;
    const QUuid saved = rig.stack.addShot("saved.png").id;
    const QUuid previewed = rig.stack.addShot("previewed.png").id;
    ASSERT_TRUE(waitUntil([&] { return settled(rig, {saved, previewed}); }));

    hoverCard(rig, saved);
    key("ctrl+s");
    // The rig sets its export folder to Export under the temporary home, so this is where Ctrl+S
    // has to write.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(rig.stack.home.path() + "/Export/saved.png"); }));
    EXPECT_TRUE(waitUntil([&] { return !rig.stack.store->item(saved)->isOnStack; })) << "the card leaves";
    EXPECT_TRUE(waitUntil([&] { return !rig.hover->activeID(); })) << "its keys went with it";

    // The remaining card may move once the saved one is gone, and hoverCard works out its target
    // from the card's position at that moment.
    ASSERT_TRUE(waitUntil([&] { return settled(rig, {previewed}); }));
    hoverCard(rig, previewed);
    key("space");
    EXPECT_TRUE(waitUntil([&] { return rig.previews->isShowing(); })) << "Space opens the preview";
    EXPECT_EQ(rig.previews->panel()->windowTitle(), "previewed.png");
    rig.previews->close();
    // The preview took the focus, so it is given back by hand; otherwise the Space sent at the end
    // would not reach the field.
    helper.activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return helper.isActiveWindow(); }));

    hoverCard(rig, previewed);
    // Emptied so that the final comparison with exactly one space is not upset by anything typed
    // before.
    field->clear();
    // Half a second past the six-second release. qWait keeps the event loop running, so the timers
    // behind the release can fire.
    QTest::qWait(6500); // the pointer rests on the card
    EXPECT_FALSE(rig.hover->activeID()) << "released after six still seconds";
    key("space");
    EXPECT_TRUE(waitUntil([&] { return field->text() == " "; }, 5000)) << "Space reaches the focused field";
    EXPECT_FALSE(rig.previews->isShowing());
}

// Wherever the window manager puts the preview, no window it stacks above the edit button (the
// preview's own frame included) covers any of it.
TEST(StackViewingOnX, ThePreviewsEditButtonIsWhollyVisibleWhereverThePreviewIs)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    ViewingRig rig;
    const auto [panel, edit] = shownWithEditButton(rig);
    ASSERT_TRUE(panel && edit);
    X11Probe probe;
    // At 0 there is no room above the preview, so the button has to go below it; 300 leaves room
    // on top; the last value sets the preview flush with the bottom of the screen.
    for (const int top : {0, 300, 1080 - panel->frameGeometry().height()}) {
        panel->move(400, top);
        QRect button;
        const auto placed = [&] {
            button = probe.frame(uint32_t(edit->winId()));
            const QRect preview = probe.frame(uint32_t(panel->winId()));
            // A preview taller than the screen makes the last top negative: a height of 1100 gives
            // -20, and the frame is then expected at 0. The button may be on either side, as long
            // as it does not overlap the frame.
            return preview.top() == std::max(0, top) && edit->isVisible() && !button.isEmpty()
                && (button.bottom() < preview.top() || button.top() > preview.bottom());
        };
        EXPECT_TRUE(waitUntil(placed, 5000)) << "beside the preview's frame, at " << top;
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(button)) << top;
        // The list runs from the bottom window to the top one, so the windows after the button's
        // own index are those stacked above it.
        const QList<uint32_t> stacking = probe.clientStacking();
        const qsizetype own = stacking.indexOf(uint32_t(edit->winId()));
        ASSERT_GE(own, 0) << "the button is a managed window";
        for (qsizetype above = own + 1; above < stacking.size(); ++above)
            EXPECT_FALSE(probe.frame(stacking[above]).intersects(button)) << "covered, at " << top;
    }
}

// The button sits 2 above the preview's frame, right edges met, and the window manager stacks it
// above the preview: after the preview moves, and after the frame around it changes though the
// preview itself stays where it is.
TEST(StackViewingOnX, TheEditButtonFollowsThePreviewsFrameAndStandsAboveIt)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    ViewingRig rig;
    const auto [panel, edit] = shownWithEditButton(rig);
    ASSERT_TRUE(panel && edit);
    X11Probe probe;
    // Kept outside the lambdas so that where() can print the values of the last poll when a wait
    // runs out.
    QRect button;
    QRect preview;
    QList<uint32_t> stacking;
    const auto inPlaceAbove = [&] {
        button = probe.frame(uint32_t(edit->winId()));
        preview = probe.frame(uint32_t(panel->winId()));
        stacking = probe.clientStacking();
        // Frames come from the server and include the window manager's border, so this checks the
        // gap to the visible frame and not to the preview's contents. A higher stacking index
        // means nearer the front.
        return edit->isVisible() && button.right() == preview.right() && button.bottom() + 1 + 2 == preview.top()
            && stacking.indexOf(uint32_t(edit->winId())) > stacking.indexOf(uint32_t(panel->winId()));
    };
    const auto where = [&] {
        return QString("button %1,%2 %3x%4 at %5, preview %6,%7 %8x%9 at %10")
            .arg(button.x()).arg(button.y()).arg(button.width()).arg(button.height())
            .arg(stacking.indexOf(uint32_t(edit->winId())))
            .arg(preview.x()).arg(preview.y()).arg(preview.width()).arg(preview.height())
            .arg(stacking.indexOf(uint32_t(panel->winId())))
            .toStdString();
    };
    EXPECT_TRUE(waitUntil(inPlaceAbove, 5000)) << "shown: " << where();

    panel->move(300, 260);
    EXPECT_TRUE(waitUntil(inPlaceAbove, 5000)) << "moved: " << where();

    const QPoint client = panel->geometry().topLeft();
    const QRect framed = probe.frame(uint32_t(panel->winId()));
    // Changed on the QWindow because QWidget::setWindowFlags would hide the preview, and the frame
    // has to change while it stays on screen.
    panel->windowHandle()->setFlags(panel->windowHandle()->flags() | Qt::FramelessWindowHint);
    // Without this wait the next check could pass on the old frame, before the window manager had
    // acted.
    ASSERT_TRUE(waitUntil([&] { return probe.frame(uint32_t(panel->winId())) != framed; }, 5000))
        << "the window manager took the frame away";
    EXPECT_TRUE(waitUntil(inPlaceAbove, 5000)) << "frame changed: " << where();
    // The contents did not move, so the button must have followed the frame change itself and not
    // a move of the preview.
    EXPECT_EQ(panel->geometry().topLeft(), client) << "the preview itself stayed";

    // Brought to the front again, as another capture's preview brings it.
    rig.previews->show(rig.stack.addShot("other.png").id);
    EXPECT_TRUE(waitUntil(inPlaceAbove, 5000)) << "raised: " << where();
}

TEST(StackViewingOnX, InFullScreenTheEditButtonKeepsClearOfTheStackAndEditWaitsForFullScreenToEnd)
{
    startXApplication({.width = 1920, .height = 1080, .windowManager = true});
    ViewingRig rig;
    const QUuid id = rig.stack.addShot("shot.png").id;
    PreviewPanel* panel = shownPreview(rig, id);
    ASSERT_TRUE(panel);
    panel->toggleFullScreen();
    // The full-screen state can be set before the window has its new size, so both are awaited
    // before anything is measured.
    ASSERT_TRUE(waitUntil([&] { return panel->isFullScreen() && panel->geometry().width() == 1920; }));
    QuickLookEditPanel* edit = rig.previews->editPanel();
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible(); }));
    // Floating panels stay above the full-screen preview: the button keeps clear of the card.
    const QRect card = rig.stack.stack->cardFrame(id).value();
    EXPECT_TRUE(waitUntil([&] { return !edit->frameGeometry().intersects(card); }))
        << edit->frameGeometry().x() << "," << edit->frameGeometry().y() << " card " << card.x() << "," << card.y();
    // 1080 - 80 = 1000 is where the button's lower edge has to be.
    EXPECT_EQ(edit->frameGeometry().bottom() + 1, 1080 - 80) << "80 up from the bottom";
    save(panel, "preview-fullscreen.png");

    rig.previews->editCurrent();
    EXPECT_TRUE(waitUntil([&] { return !rig.editorOpened.isEmpty(); }, 5000)) << "opened once full screen ended";
    ASSERT_EQ(rig.editorOpened.size(), 1);
    // The false was recorded when the editor was asked for, so full screen had already ended by
    // then and not merely by the time of this check.
    EXPECT_EQ(rig.editorOpened.first(), qMakePair(id, false));
}
