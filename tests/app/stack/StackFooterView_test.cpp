/*
 * Drives a footer built by hand, apart from the one the rig's stack shows, and checks its label
 * and what a click on each part does. It shares the rig's store and history counter, so effects
 * are read from there.
 */
#include "app/stack/StackRig.h"
#include "app/widgets/OverlayButton.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

TEST(StackFooterView, CountsAndButtons)
{
    StackRig rig;
    const CaptureItem a = rig.addShot("a.png");
    const CaptureItem b = rig.addShot("b.png");
    StackFooterView footer(*rig.store, *rig.actions, [&] { ++rig.historyShown; });
    footer.resize(224, 28);
    footer.show();

    // The label follows the two arguments, not the store, which holds only two shots here.
    footer.update(5, 0);
    EXPECT_EQ(footer.labelText(), QString::fromUtf8("⠿ 5개 모두 끌기"));
    footer.update(12, 5);
    EXPECT_EQ(footer.labelText(), QString::fromUtf8("⠿ 12개 · 5개 숨김"));

    QTest::mouseClick(footer.findChild<OverlayButton*>("historyButton"), Qt::LeftButton);
    EXPECT_EQ(rig.historyShown, 1) << "the history button alone";
    QTest::mouseClick(&footer, Qt::LeftButton, {}, QPoint(30, 14));
    EXPECT_EQ(rig.historyShown, 2) << "a click on the footer itself";

    QTest::mouseClick(footer.findChild<OverlayButton*>("closeAllButton"), Qt::LeftButton);
    EXPECT_TRUE(rig.store->stackItems().isEmpty());
    // Still 2: the close-all click did not also count as a click on the footer.
    EXPECT_EQ(rig.historyShown, 2);
    EXPECT_FALSE(rig.store->item(a.id)->isOnStack);
    EXPECT_FALSE(rig.store->item(b.id)->isOnStack);
}
