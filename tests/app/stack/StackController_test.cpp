/*
 * Runs the stack controller against a real store on the offscreen screen and checks where cards
 * and the footer land, when they hide and when they are rebuilt. Shots go in through the rig, the
 * controller lays out one panel per card that fits, and the tests read geometry, opacity and
 * labels back from those panels. What is checked straight after a call must have happened inside
 * it; anything that depends on the end of an animation waits for settled() first.
 */
#include "app/stack/StackRig.h"
#include "support/CapturedOutput.h"

#include <QLabel>
#include <QScreen>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

class StackControllerTest : public ::testing::Test {
protected:
    bool settled() const
    {
        // qWaitFor runs the event loop while it polls, which is what lets the animation advance.
        // It gives up after 2000 ms and returns false, so callers assert on it.
        return QTest::qWaitFor([this] { return !rig.stack->isAnimating(); }, 2000);
    }
    QList<QUuid> addShots(int count)
    {
        // The ids come back oldest first. Names restart at "shot 0.png" on each call, so a second
        // call in the same test would write over the files of the first.
        QList<QUuid> ids;
        for (int i = 0; i < count; ++i)
            ids.append(rig.addShot(QStringLiteral("shot %1.png").arg(i)).id);
        return ids;
    }
    QRect visible() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    StackRig rig;
};

} // namespace

TEST_F(StackControllerTest, ANewCardSlidesInFromOutsideTheColumn)
{
    const QUuid first = rig.addShot("first.png").id;
    ASSERT_TRUE(settled());
    const QRect firstFrame = *rig.stack->cardFrame(first);
    // QRect::right() is x + width - 1, so the 1 added on both sides turns it into the true edge:
    // 800 - 16 = 784 on the 800-point screen.
    EXPECT_EQ(firstFrame.right() + 1, visible().right() + 1 - 16);

    const QUuid second = rig.addShot("second.png").id;
    FloatingPanel* arriving = rig.stack->panel(second);
    ASSERT_TRUE(arriving);
    // No event loop has run since the shot was added, so the panel is still at the animation's
    // starting point: transparent and 36 points right of its final x.
    EXPECT_EQ(arriving->windowOpacity(), 0);
    EXPECT_EQ(arriving->geometry().x(), firstFrame.x() + 36);
    EXPECT_TRUE(rig.stack->isAnimating());
    ASSERT_TRUE(settled());
    EXPECT_EQ(arriving->windowOpacity(), 1);
    EXPECT_EQ(arriving->geometry().x(), firstFrame.x());
    // bottom() + 1 is the edge just past the newer card, and 10 is the gap down to the older one.
    EXPECT_EQ(arriving->geometry().bottom() + 1 + 10, rig.stack->cardFrame(first)->top())
        << "the newer card sits above the older one";
    EXPECT_TRUE(rig.card(second)->isNewest());
    EXPECT_FALSE(rig.card(first)->isNewest());
    EXPECT_EQ(rig.card(first)->borderWidth(), 1);
}

// The offscreen screen is 800 x 800 points: the cards may use 800 - 32 - 38 = 730 points. At
// 224 points wide a 480 x 270 capture is 126 high: 126 and four times 136 fit (670), a sixth
// would need 806.
TEST_F(StackControllerTest, OnlyWhatFitsIsShownAndTheFooterCountsTheRest)
{
    // The counts below hold only for this screen size, so the test stops here on another one.
    ASSERT_EQ(visible(), QRect(0, 0, 800, 800));
    const QList<QUuid> ids = addShots(12);
    ASSERT_TRUE(settled());
    // Index 11 is the newest. Five cards fit, so 12 - 5 = 7 stay out: indexes 0 to 6 have no panel
    // and 7 to 11 do.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rig.stack->panel(ids[i]) != nullptr, i >= 7) << i;
    EXPECT_EQ(rig.stack->cardFrame(ids[11])->height(), 126);
    EXPECT_EQ(rig.footer()->labelText(), QString::fromUtf8("⠿ 12개 · 7개 숨김"));

    rig.store->closeAll();
    ASSERT_TRUE(settled());
    for (const QUuid& id : ids)
        EXPECT_FALSE(rig.stack->panel(id));
    EXPECT_FALSE(rig.stack->footerPanel()->isVisible()) << "an empty stack has no footer";
}

TEST_F(StackControllerTest, WhileHiddenNewCardsWaitInPlaceAndComeBackWithAFreshFooter)
{
    const QUuid before = rig.addShot("before.png").id;
    ASSERT_TRUE(settled());
    FloatingPanel* oldFooter = rig.stack->footerPanel();
    rig.stack->setCaptureInProgress(true);
    EXPECT_FALSE(rig.stack->panel(before)->isVisible());
    EXPECT_FALSE(oldFooter->isVisible());
    // A hidden card keeps its panel but reports no frame, so code that asks for a frame has to
    // cope with an empty result.
    EXPECT_FALSE(rig.stack->cardFrame(before));

    const QUuid during = rig.addShot("during.png").id;
    FloatingPanel* waiting = rig.stack->panel(during);
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_EQ(waiting->geometry().right() + 1, visible().right() + 1 - 16) << "framed in place, not shown";

    rig.stack->setCaptureInProgress(false);
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_TRUE(rig.stack->panel(before)->isVisible());
    EXPECT_FALSE(rig.stack->isAnimating()) << "coming back is not animated";
    EXPECT_TRUE(rig.stack->footerPanel()->isVisible());
    EXPECT_NE(rig.stack->footerPanel(), oldFooter);
}

TEST_F(StackControllerTest, ANewFooterPanelIsLoggedWithTheCount)
{
    // Set up before the first shot, because the line is logged while shots are being added. It
    // says total=1 although two are added: the footer panel is created with the first card and
    // kept for the second.
    const LoggedLines logged;
    addShots(2);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(logged.lines().contains("stack footer panel created total=1")) << logged.lines().join('\n').toStdString();
}

TEST_F(StackControllerTest, EachHideFlagHidesTheStack)
{
    const QUuid id = rig.addShot("shot.png").id;
    ASSERT_TRUE(settled());
    rig.stack->setUserHidden(true);
    EXPECT_FALSE(rig.stack->panel(id)->isVisible());
    // The editor flag goes up before the user flag comes down, so one of them is set throughout
    // and the card must stay hidden until both are clear.
    rig.stack->setEditorOpen(true);
    rig.stack->setUserHidden(false);
    EXPECT_FALSE(rig.stack->panel(id)->isVisible()) << "the editor still holds the stack back";
    rig.stack->setEditorOpen(false);
    EXPECT_TRUE(rig.stack->panel(id)->isVisible());
}

TEST_F(StackControllerTest, OnlyTheCardSettingsRebuildTheCards)
{
    const QUuid id = rig.addShot("shot.png").id;
    ASSERT_TRUE(settled());
    FloatingPanel* panel = rig.stack->panel(id);
    rig.settings.setPlaySound(false);
    // The same pointer means the card was left alone. Neither settings change is followed by a
    // wait, so the controller has to react within the setter call.
    EXPECT_EQ(rig.stack->panel(id), panel);

    rig.settings.setThumbnailSize(ThumbnailSize::large);
    FloatingPanel* rebuilt = rig.stack->panel(id);
    EXPECT_NE(rebuilt, panel);
    EXPECT_FALSE(rig.stack->isAnimating());
    EXPECT_EQ(rebuilt->width(), 272);
    EXPECT_EQ(rig.stack->footerPanel()->width(), 272);
}

TEST_F(StackControllerTest, AnUpdatedImageReloadsItsCard)
{
    const CaptureItem shot = rig.addShot("shot.png", {1920, 1080});
    ASSERT_TRUE(settled());
    // The label is held across the update, so the card has to refresh in place: a rebuilt card
    // would have a different label.
    QLabel* info = rig.card(shot.id)->findChild<QLabel*>("infoLabel");
    EXPECT_EQ(info->text(), QString::fromUtf8("1920×1080"));

    // The new picture must be on disk before the store is told, since the label is read as soon as
    // that call returns.
    writeFile(rig.capturePath("shot.png"), encoded(solidImage({800, 600}), "png"));
    rig.store->itemDidChangeImage(shot.id);
    EXPECT_EQ(info->text(), QString::fromUtf8("800×600"));
}
