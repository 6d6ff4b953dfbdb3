/*
 * Runs the install question as a modal dialog and acts on it as a user would, then checks the
 * answer, the moving picture and the text layout. runWith is the centre: it queues an action,
 * enters exec() and returns the answer once that action has closed the panel. Motion comes from a
 * ReducedMotion object, either one without a bus, which lets the picture move, or one fed by a
 * settings portal on a private bus. The last test lays out real prompts from InstallMover in both
 * languages.
 */
#include "app/install/InstallPromptPanel.h"
#include "app/widgets/PillButton.h"
#include "platform/session/ReducedMotion.h"
#include "support/Language.h"
#include "support/LayoutFaults.h"
#include "support/PrivateBus.h"
#include "support/XSession.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// The fields are filled by position, and their order differs from the parameters: the versions
// stand between the two flags. The versions are optional here so that callers without a badge can
// leave them out.
InstallMover::Prompt prompt(bool dontAsk, bool animates, std::optional<std::pair<QString, QString>> versions = {})
{
    return {"Kivano 앱을 새 버전으로 바꿀까요?", "설명", "바꾸기", "바꾸지 않기", dontAsk, versions, animates};
}

// A desktop that says nothing about motion: the picture moves.
const ReducedMotion& unknownMotion()
{
    // Static, so that it outlives the panels, which are handed a reference to it. The name belongs
    // to no open connection, so no setting can be read from it.
    static ReducedMotion motion{QDBusConnection(QStringLiteral("no bus"))};
    return motion;
}

// Runs the panel and, once it shows, does what the user does.
InstallPromptPanel::Answer runWith(const InstallMover::Prompt& content, std::function<void(InstallPromptPanel&)> act,
                                   const ReducedMotion& motion = unknownMotion())
{
    InstallPromptPanel panel(content, motion);
    // A zero timer fires once exec() runs its event loop, when the panel is already up. `act` has
    // to end the dialog, or exec() never returns. Capturing by reference is fine because this
    // function stays blocked for all that time.
    QTimer::singleShot(0, &panel, [&] { act(panel); });
    panel.exec();
    return panel.answer();
}

} // namespace

TEST(InstallPromptPanel, KeysAndButtons)
{
    // The expected dontAsk equals `tick` in every row, and both endings occur with the box ticked,
    // so cancelling cannot lose the user's wish.
    const struct {
        const char* name;
        bool tick;
        std::function<void(InstallPromptPanel&)> act;
        bool accepted;
    } cases[] = {
        {"Return confirms", false, [](InstallPromptPanel& p) { QTest::keyClick(&p, Qt::Key_Return); }, true},
        {"Escape cancels", true, [](InstallPromptPanel& p) { QTest::keyClick(&p, Qt::Key_Escape); }, false},
        {"cancel button", true, [](InstallPromptPanel& p) { QTest::mouseClick(p.cancelButton(), Qt::LeftButton); }, false},
        {"confirm button", true, [](InstallPromptPanel& p) { QTest::mouseClick(p.confirmButton(), Qt::LeftButton); }, true},
    };
    for (const auto& c : cases) {
        const auto answer = runWith(prompt(true, false), [&](InstallPromptPanel& panel) {
            if (c.tick)
                QTest::mouseClick(panel.dontAskBox(), Qt::LeftButton);
            c.act(panel);
        });
        EXPECT_EQ(answer.accepted, c.accepted) << c.name;
        EXPECT_EQ(answer.dontAsk, c.tick) << c.name << ": the box is reported whichever button ends it";
    }
}

TEST(InstallPromptPanel, ConfirmingPlaysTheMoveFirst)
{
    // Noted inside the action, because the panel no longer exists when runWith returns.
    bool movingWhenConfirmed = false;
    bool disabled = false;
    const auto answer = runWith(prompt(false, true, std::pair(QString("1.0"), QString("1.1"))), [&](InstallPromptPanel& panel) {
        EXPECT_EQ(panel.dontAskBox(), nullptr);
        EXPECT_EQ(panel.journey()->badgeText(), "1.0 → 1.1");
        QTest::mouseClick(panel.confirmButton(), Qt::LeftButton);
        // Right after the click the panel is still up and the icon is flying. Both buttons are off
        // for that time, so a second click cannot change the answer already given.
        movingWhenConfirmed = panel.journey()->isMoving() && panel.isVisible();
        disabled = !panel.cancelButton()->isEnabled() && !panel.confirmButton()->isEnabled();
        // Escape while the icon flies changes nothing.
        QTest::keyClick(&panel, Qt::Key_Escape);
    });
    EXPECT_TRUE(movingWhenConfirmed);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(answer.accepted);
}

TEST(InstallPromptPanel, ReducedMotionKeepsThePictureStill)
{
    test::PrivateBus bus;
    // The portal has to be on the bus, with animations allowed, before ReducedMotion is made. The
    // panel then starts out moving, and the change further down has something to stop.
    test::SettingsPortal portal(bus.connect("portal"), true);
    const ReducedMotion motion(bus.connect("program"));
    const auto withVersions = prompt(false, true, std::pair(QString("1.0"), QString("1.1")));

    InstallPromptPanel idling(withVersions, motion);
    idling.journey()->startIdle();
    EXPECT_TRUE(idling.journey()->isAnimating()) << "the desktop welcomes motion";
    portal.setAnimations(false);
    // The change travels over the bus, so it arrives some time after setAnimations(false) has
    // returned. isOn() means that motion is to be reduced, the opposite of the portal's flag.
    ASSERT_TRUE(test::waitUntil([&] { return motion.isOn(); }));
    EXPECT_FALSE(idling.journey()->isAnimating()) << "a wish arriving while the picture idles stops it";

    bool answeredAtOnce = false;
    const auto answer = runWith(
        withVersions,
        [&](InstallPromptPanel& panel) {
            panel.journey()->startIdle();
            EXPECT_FALSE(panel.journey()->isAnimating());
            QTest::mouseClick(panel.confirmButton(), Qt::LeftButton);
            // Checked while still inside the action: without a flight the panel has to be closed
            // by the time the click returns, whereas with motion it is still visible at this
            // point.
            answeredAtOnce = !panel.isVisible() && !panel.journey()->isAnimating();
        },
        motion);
    EXPECT_TRUE(answeredAtOnce) << "confirming answers without the flight";
    EXPECT_TRUE(answer.accepted);
}

TEST(InstallPromptPanel, NoBadgeWithoutVersions)
{
    InstallPromptPanel panel(prompt(false, false), unknownMotion());
    EXPECT_TRUE(panel.journey()->badgeText().isEmpty());
    EXPECT_TRUE(panel.journey()->accessibleName().isEmpty());
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.isModal());
}

TEST(InstallPromptPanel, WordsStayTogether)
{
    // U+2060 is invisible and forbids a line break where it stands. Korean text may otherwise
    // break between any two syllables. It goes between "2" and "개" and between the syllables of
    // "바꿀까요", but not at the space, where a line may still break, nor before "?". Text without
    // Korean comes back unchanged.
    const QChar joiner(0x2060);
    EXPECT_EQ(InstallPromptPanel::unbreakable("Kivano앱"), QString("Kivano") + joiner + "앱");
    EXPECT_EQ(InstallPromptPanel::unbreakable("2개 바꿀까요?"),
              QString("2") + joiner + "개 바" + joiner + "꿀" + joiner + "까" + joiner + "요?");
    EXPECT_EQ(InstallPromptPanel::unbreakable("Move Kivano now"), "Move Kivano now");
}

// Every question of the install mover shows its texts whole in either language: a message that
// wraps to four lines gets the height of four.
TEST(InstallPromptPanel, EveryPromptShowsItsTextsWholeInEitherLanguage)
{
    InstalledApp installed;
    installed.version = QStringLiteral("1.0");
    const struct {
        const char* name;
        InstallOffer offer;
        InstallPlacement placement;
    } offers[] = {
        {"replace", {InstallOffer::Kind::replace, installed, std::nullopt}, InstallPlacement::elsewhere},
        {"move from a temporary place", {InstallOffer::Kind::move, std::nullopt, std::nullopt}, InstallPlacement::temporary},
        {"move", {InstallOffer::Kind::move, std::nullopt, std::nullopt}, InstallPlacement::elsewhere},
        {"another app in the way", {InstallOffer::Kind::moveWithFileManager, std::nullopt, MoveBlocker::otherApp},
         InstallPlacement::elsewhere},
        {"folder not writable", {InstallOffer::Kind::moveWithFileManager, std::nullopt, MoveBlocker::notWritable},
         InstallPlacement::elsewhere},
    };
    for (const bool english : {false, true}) {
        // The language holds as long as this object lives. The prompt and the panel are made
        // inside its scope, since a text fetched earlier would stay in the other language.
        const test::ShownLanguage language(english);
        for (const auto& c : offers) {
            const std::optional<InstallMover::Prompt> content = InstallMover::prompt(c.offer, c.placement, "1.1");
            ASSERT_TRUE(content) << c.name;
            InstallPromptPanel panel(*content, unknownMotion());
            panel.show();
            const QStringList faults = test::layoutFaults(panel);
            EXPECT_TRUE(faults.isEmpty()) << language.name() << ", " << c.name << ":\n" << faults.join('\n').toStdString();
        }
    }
}
