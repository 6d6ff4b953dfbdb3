/*
 * Drives a history grid and its preview with synthetic mouse and key events, then compares what
 * the preview browses with what the grid has selected. The grid receives the preview through
 * quickLook when makeGrid() runs, so SetUp builds the preview first and TearDown destroys it last.
 * Opened with the space bar, the preview browses all twelve captures when one or none is selected,
 * and just the selected ones when there are several.
 */
#include "app/history/HistoryRig.h"
#include "app/services/FocusRestorer.h"
#include "app/stack/PreviewPanel.h"
#include "app/stack/QuickLookController.h"
#include "support/NoDesktop.h"

#include <QDir>
#include <QKeyEvent>
#include <QTest>

using namespace kivano;
using namespace kivano::test;

namespace {

// The grid of twelve captures with the preview it browses in.
class HistoryQuickLookTest : public HistoryFixture {
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        QDir().mkpath(home.path() + "/run");
        preview = std::make_unique<QuickLookController>(QuickLookController::Environment{
            store.get(), &focus, [](const QUuid&) { return std::nullopt; }, {}, {},
            [this] { return home.path() + "/run"; }, [] { return std::chrono::milliseconds(0); }, &media});
        quickLook = preview.get();
        addShots(12);
        makeGrid().show(newestFirst());
    }
    void TearDown() override
    {
        // Closed while the store and the grid still exist. The object itself goes after the
        // window, because the grid was given a raw pointer to it.
        preview->close();
        HistoryFixture::TearDown();
        preview.reset();
    }

    void click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, modifiers, grid->view()->itemRect(index).center());
    }
    void space(bool autoRepeat = false)
    {
        // Built by hand because QTest::keyClick cannot mark a press as auto-repeat.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QApplication::sendEvent(grid->view(), &press);
    }
    bool showsGrid() const { return preview->isShowing(grid); }
    QList<QUuid> browsed() const
    {
        QList<QUuid> ids;
        for (const CaptureItem& item : preview->items())
            ids << item.id;
        return ids;
    }
    QUuid id(int index) const { return grid->items()[index].id; }

    // Declared in dependency order: focus is built on desktop, and the preview takes the address
    // of focus.
    NoDesktop desktop;
    FocusRestorer focus{desktop};
    std::unique_ptr<QuickLookController> preview;
};

} // namespace

TEST_F(HistoryQuickLookTest, SpaceOpensOnTheFirstVisibleCaptureAndClosesAgainIgnoringRepeats)
{
    space();
    ASSERT_TRUE(showsGrid());
    EXPECT_EQ(browsed().size(), 12);
    EXPECT_EQ(preview->panel()->currentIndex(), 0);
    space(true); // the key held down
    // If repeats counted as presses, holding the key would toggle the preview shut again.
    EXPECT_TRUE(showsGrid());
    space();
    EXPECT_FALSE(preview->isShowing());
}

TEST_F(HistoryQuickLookTest, ThePreviewFollowsTheSelectionAndASelectionStaysAfterwards)
{
    click(3);
    space();
    ASSERT_TRUE(showsGrid());
    EXPECT_EQ(preview->panel()->currentIndex(), 3) << "one selected: the whole list from it";

    click(5);
    EXPECT_EQ(preview->panel()->currentIndex(), 5);
    // Control adds to the selection that the plain click on 5 began, so the open preview narrows
    // from twelve captures to three.
    click(7, Qt::ControlModifier);
    click(9, Qt::ControlModifier);
    EXPECT_EQ(browsed(), (QList<QUuid>{id(5), id(7), id(9)})) << "several: only those";

    preview->close();
    EXPECT_EQ(grid->selectedItems().size(), 3) << "closing a browse of the selection keeps it";
}

TEST_F(HistoryQuickLookTest, ADoubleClickBrowsesTheWholeListAndClosingSelectsTheLastShown)
{
    click(1);
    click(2, Qt::ControlModifier);
    QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, Qt::NoModifier, grid->view()->itemRect(4).center());
    ASSERT_TRUE(showsGrid());
    EXPECT_EQ(browsed().size(), 12);
    EXPECT_EQ(preview->panel()->currentIndex(), 4);
    // Moves from index 4 to 5, so closing must leave item 5 alone selected, not item 4 where the
    // browse began.
    QTest::keyClick(preview->panel(), Qt::Key_Right);
    preview->close();
    ASSERT_EQ(grid->selectedItems().size(), 1);
    EXPECT_EQ(grid->selectedItems().first().id, id(5));
}
