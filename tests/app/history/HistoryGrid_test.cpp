/*
 * Drives the history grid and its cells with synthetic mouse, key and context menu events and
 * checks selection, menus, drags, toolbars and drawing. The grid shows the list it was last given,
 * so tests change the store and then call show with a fresh list. Selection is by index in the
 * view but is carried over reloads by identifier. The cell tests work on single cells without a
 * grid, with a gate that holds back picture decoding until a test lets it through. Menu titles are
 * compared in Korean, apart from the last test, which also runs in English.
 */
#include "app/history/HistoryCell.h"
#include "app/history/HistoryRig.h"
#include "app/services/Theme.h"
#include "app/widgets/ClosureMenuItem.h"
#include "support/Language.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace kivano;
using namespace kivano::test;

namespace {

class HistoryGridTest : public HistoryFixture {
protected:
    // Twelve captures (three rows in sight), newest first in the grid.
    void SetUp() override
    {
        HistoryFixture::SetUp();
        addShots(12);
        makeGrid().show(newestFirst());
    }

    HistoryCollectionView* view() const { return grid->view(); }
    // In viewport coordinates, so the item must be scrolled into view before its centre can be
    // clicked.
    QPoint centre(int index) const { return view()->itemRect(index).center(); }
    void click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, modifiers, centre(index));
    }
    QList<int> selected() const
    {
        QList<int> indices(view()->selection().cbegin(), view()->selection().cend());
        // The order of the view's selection is not relied on; sorting lets tests compare with a
        // plain list.
        std::sort(indices.begin(), indices.end());
        return indices;
    }
    // Right-clicks an item and answers the menu that pops up (null for none).
    QMenu* rightClick(int index)
    {
        const QPoint at = centre(index);
        // A context menu event carries both positions: the local one to find the item and the
        // global one to place the menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view()->viewport(), &event);
        // The menu opens without blocking, so it can be picked up here. Callers close it before
        // they go on, since a popup still open would be mistaken for the answer to a later click.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QStringList rows(QMenu* menu)
    {
        QStringList result;
        for (QAction* action : menu->actions()) {
            // Each row with a title must be a ClosureMenuItem; a plain action slipped into a menu
            // fails here, in whichever test lists it.
            EXPECT_TRUE(action->isSeparator() || qobject_cast<ClosureMenuItem*>(action)) << action->text().toStdString();
            result << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return result;
    }
    static void choose(QMenu* menu, const QString& title)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                // Triggering an action from code runs it but does not close the menu, so that is
                // done separately. The return keeps the loop off a menu whose rows may have
                // changed.
                action->trigger();
                menu->close();
                return;
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
    }
};

} // namespace

TEST_F(HistoryGridTest, ShiftClicksExtendFromTheAnchorAndReplaceTheLastRange)
{
    click(3);
    click(7, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{3, 4, 5, 6, 7}));
    // The anchor stays at 3 while Shift is used, so the range shrinks from 3–7 to 3–5 and then
    // flips to 1–3 instead of growing.
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{3, 4, 5}));
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{1, 2, 3}));

    // Ctrl toggles and moves the anchor; the next range adds to what was selected then.
    click(9, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{1, 2, 3, 9}));
    // The range 9–11 is added to {1, 2, 3, 9}, the selection at the time the anchor moved to 9.
    click(11, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{1, 2, 3, 9, 10, 11}));
    // Shift with Ctrl makes no range: the clicked item toggles and becomes the anchor.
    click(5, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{1, 2, 3, 5, 9, 10, 11}));
    EXPECT_EQ(view()->anchor(), 5);
}

TEST_F(HistoryGridTest, AReloadKeepsTheSelectionByIdentifierButForgetsTheAnchor)
{
    click(3);
    // Kept to prove later that the selection followed the capture and not the position.
    const QUuid third = grid->items()[3].id;
    grid->show(newestFirst()); // the same list: nothing reloads
    // The anchor at 3 is still known, which shows that an unchanged list left the view alone.
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{3, 4, 5}));

    click(3);
    addShot(QStringLiteral("newer.png")); // everything moves down by one
    grid->show(newestFirst());
    ASSERT_EQ(selected(), (QList<int>{4}));
    EXPECT_EQ(grid->selectedItems().first().id, third);
    EXPECT_FALSE(view()->anchor());
    // Without an anchor, Shift only adds the clicked item: 6 joins 4, and 5 stays out.
    click(6, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{4, 6})) << "no range without an anchor";
}

TEST_F(HistoryGridTest, APressOnASelectedCaptureDragsAllAndAPlainClickKeepsOne)
{
    click(2);
    click(4, Qt::ControlModifier);
    click(6, Qt::ControlModifier);

    // The press alone must not reduce the selection to item 4, or the drag would carry one file
    // instead of three.
    QTest::mousePress(view()->viewport(), Qt::LeftButton, Qt::NoModifier, centre(4));
    // A move of 40 and 30 pixels is well past the distance at which Qt's default settings take a
    // press for a drag.
    QTest::mouseMove(view()->viewport(), centre(4) + QPoint(40, 30));
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, centre(4) + QPoint(40, 30));
    EXPECT_EQ(selected(), (QList<int>{2, 4, 6}));
    ASSERT_EQ(drags.size(), 1u);
    const QList<QUrl> urls = drags.front()->urls();
    ASSERT_EQ(urls.size(), 3);
    // The files come in grid order, so the second of 2, 4 and 6 is item 4, though it is also the
    // one that was pressed.
    EXPECT_EQ(urls[1].toLocalFile(), store->files().fileURL(grid->items()[4]));

    // Without a movement the same press ends as a click and does reduce the selection, and no
    // second drag starts.
    click(4);
    EXPECT_EQ(selected(), (QList<int>{4}));
    EXPECT_EQ(drags.size(), 1u);
}

TEST_F(HistoryGridTest, EscapeClearsTheSelectionAndClicksOnEmptySpaceToo)
{
    click(1);
    click(2, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_FALSE(view()->anchor());

    // Selects everything again, so that the click on empty space has something to clear.
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected().size(), 12);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8)); // the inset
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(HistoryGridTest, ARubberBandSelectsTheCellsItTouches)
{
    // Eight pixels up and left of item 1 is between the cells. A press on a cell would start a
    // click or a drag instead of a band.
    const QPoint from = view()->itemRect(1).topLeft() - QPoint(8, 8);
    QTest::mousePress(view()->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view()->viewport(), centre(6));
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, centre(6));
    // The band spans the second and third columns of the first two rows. It reaches only the
    // middle of item 6, so touching a cell is enough.
    EXPECT_EQ(selected(), (QList<int>{1, 2, 5, 6}));
}

TEST_F(HistoryGridTest, ARightClickOutsideTheSelectionSelectsOnlyThatCapture)
{
    click(2);
    click(4, Qt::ControlModifier);
    // Item 4 belongs to the selection, so the menu is for both captures and its last row ends with
    // their count.
    QMenu* batch = rightClick(4);
    ASSERT_TRUE(batch);
    EXPECT_EQ(selected(), (QList<int>{2, 4}));
    EXPECT_TRUE(rows(batch).last().endsWith(QStringLiteral("(2개)")));
    batch->close();

    QMenu* single = rightClick(7);
    ASSERT_TRUE(single);
    EXPECT_EQ(selected(), (QList<int>{7}));
    // A menu for one capture has no count in its titles.
    EXPECT_EQ(rows(single).last(), QStringLiteral("휴지통으로 이동"));
    single->close();

    QContextMenuEvent outside(QContextMenuEvent::Mouse, QPoint(8, 8), view()->viewport()->mapToGlobal(QPoint(8, 8)));
    QApplication::sendEvent(view()->viewport(), &outside);
    // The earlier menus are closed, so a popup found here could only come from the click on the
    // inset.
    EXPECT_FALSE(QApplication::activePopupWidget());
}

TEST_F(HistoryGridTest, TheBatchMenuCountsClosedAndStackedCapturesApart)
{
    // The newest three: two closed, one on the stack.
    store->close(grid->items()[0].id);
    store->close(grid->items()[2].id);
    grid->show(newestFirst());
    click(0);
    // Selects items 0 to 2 and leaves item 1, the one still on the stack, between the two closed
    // ones.
    click(2, Qt::ShiftModifier);
    QMenu* menu = rightClick(1);
    ASSERT_TRUE(menu);
    // Restoring counts the two closed captures and closing the one on the stack, while saving and
    // trashing count all three.
    EXPECT_EQ(rows(menu), (QStringList{"스택으로 복원 (2개)", "스택에서 닫기 (1개)", "-", "Export에 저장 (3개)", "-",
                                       "휴지통으로 이동 (3개)"}));
    choose(menu, QStringLiteral("스택으로 복원 (2개)"));
    // All twelve are on the stack again; the capture that had never left it is not counted twice.
    EXPECT_EQ(store->stackItems().size(), 12);
    grid->show(newestFirst());

    click(0);
    click(1, Qt::ShiftModifier);
    menu = rightClick(0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(rows(menu).first(), QStringLiteral("스택에서 닫기 (2개)")) << "nothing closed: no restore row";
    choose(menu, QStringLiteral("스택에서 닫기 (2개)"));
    EXPECT_EQ(store->stackItems().size(), 10);
}

TEST_F(HistoryGridTest, MenusOfOneCaptureFollowItsKind)
{
    // Five captures for five menus. The newest are added here, so the last item in the grid is
    // still a plain screenshot.
    const CaptureItem video = appendFile("clip.mp4", "movie", [](CaptureItem& item) { item.duration = 3; });
    const CaptureItem gif = appendFile("loop.gif", encoded(solidImage({4, 4}), "gif"));
    const CaptureItem text = addPasted(QStringLiteral("hello"));
    const CaptureItem link = addPasted(QStringLiteral("https://example.com"));
    // Closed to show that the first row turns into the one that restores to the stack, independent
    // of the kind.
    store->close(gif.id);
    grid->show(newestFirst());
    const QString save = QStringLiteral("Export에 저장");
    const struct {
        QUuid id;
        QStringList rows;
    } cases[] = {
        {grid->items().last().id,
         {"스택에서 닫기", "복사", save, "다른 이름으로 저장…", "-", "편집…", "훑어보기", "화면에 고정",
          "텍스트 추출 (OCR)", "배경 제거", "기본 앱으로 열기", "파일 관리자에서 보기", "-", "휴지통으로 이동"}},
        {video.id,
         {"스택에서 닫기", "복사", save, "다른 이름으로 저장…", "-", "재생", "다듬기…", "GIF로 만들기",
          "동영상 플레이어로 열기", "파일 관리자에서 보기", "-", "휴지통으로 이동"}},
        {gif.id,
         {"스택으로 복원", "복사", save, "다른 이름으로 저장…", "-", "훑어보기", "다듬기…", "기본 앱으로 열기",
          "파일 관리자에서 보기", "-", "휴지통으로 이동"}},
        {text.id,
         {"스택에서 닫기", "복사", save, "다른 이름으로 저장…", "-", "훑어보기", "기본 앱으로 열기",
          "파일 관리자에서 보기", "-", "휴지통으로 이동"}},
        {link.id,
         {"스택에서 닫기", "복사", save, "다른 이름으로 저장…", "-", "훑어보기", "기본 앱으로 열기",
          "파일 관리자에서 보기", "-", "휴지통으로 이동"}},
    };
    for (const auto& c : cases) {
        // Looked up by identifier, so the cases do not depend on where the new captures land in
        // the list.
        const int index = int(std::find_if(grid->items().begin(), grid->items().end(),
                                           [&](const CaptureItem& item) { return item.id == c.id; }) -
                              grid->items().begin());
        view()->selectOnly(index);
        // There are now 16 captures and three rows in sight, so an item may lie outside the
        // viewport, where the synthetic click would miss it.
        view()->scrollIntoView(index);
        QMenu* menu = rightClick(index);
        ASSERT_TRUE(menu) << index;
        EXPECT_EQ(rows(menu), c.rows) << index;
        menu->close();
    }

    // The export folder is read each time a menu is built.
    exportFolder = home.path() + QStringLiteral("/Shots/");
    view()->selectOnly(0);
    view()->scrollIntoView(0);
    QMenu* menu = rightClick(0);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(rows(menu).contains(QStringLiteral("Shots에 저장")));
    menu->close();

    // Rows act on the capture they were built for.
    const int image = int(grid->items().size()) - 1;
    view()->selectOnly(image);
    view()->scrollIntoView(image);
    menu = rightClick(image);
    ASSERT_TRUE(menu);
    // The oldest capture is chosen, at the far end of the list, so a row acting on the first item
    // would be noticed.
    choose(menu, QStringLiteral("화면에 고정"));
    EXPECT_EQ(pinned, QList<QUuid>{grid->items()[image].id});
}

TEST_F(HistoryGridTest, OneCaptureGoesToTheTrashAtOnceSeveralAfterTheQuestion)
{
    QMenu* menu = rightClick(0);
    ASSERT_TRUE(menu);
    choose(menu, QStringLiteral("휴지통으로 이동"));
    // Gone at once: 12 becomes 11 without a question.
    EXPECT_EQ(store->items().size(), 11);
    EXPECT_FALSE(grid->trashQuestion());
    grid->show(newestFirst());

    // Names are noted beforehand, since the items leave the grid once they are trashed.
    const QStringList names{grid->items()[0].fileName, grid->items()[1].fileName, grid->items()[2].fileName};
    const auto askAndAnswer = [&](const QString& answer) {
        click(0);
        click(2, Qt::ShiftModifier);
        QMenu* batch = rightClick(0);
        // An assertion in a lambda leaves only the lambda, so the counts checked after each call
        // also catch an early exit.
        ASSERT_TRUE(batch);
        choose(batch, QStringLiteral("휴지통으로 이동 (3개)"));
        QMessageBox* question = grid->trashQuestion();
        ASSERT_TRUE(question);
        EXPECT_TRUE(question->isVisible());
        // With the window visible the question blocks just that window and belongs to it.
        EXPECT_EQ(question->windowModality(), Qt::WindowModal);
        EXPECT_EQ(question->parentWidget(), window.get());
        EXPECT_EQ(question->text(), QStringLiteral("3개 항목을 휴지통으로 이동할까요?"));
        for (QAbstractButton* button : question->buttons()) {
            if (button->text() == answer)
                button->click();
        }
    };
    askAndAnswer(QStringLiteral("취소"));
    // Cancelling leaves all 11; only the second round, answered with the trash button, brings them
    // to 8.
    EXPECT_EQ(store->items().size(), 11);
    askAndAnswer(QStringLiteral("휴지통으로 이동"));
    EXPECT_EQ(store->items().size(), 8);
    EXPECT_TRUE(trash.trashed.contains(names[0]) && trash.trashed.contains(names[2]));

    // With the window hidden the question waits on its own.
    grid->show(newestFirst());
    click(0);
    click(1, Qt::ShiftModifier);
    QMenu* batch = rightClick(0);
    ASSERT_TRUE(batch);
    window->hide();
    bool asked = false;
    // The answer is queued before the menu row is chosen, because choosing it now runs a nested
    // event loop until the question is gone. Without the timer the test would hang there.
    QTimer::singleShot(0, [&] {
        QMessageBox* question = grid->trashQuestion();
        asked = question && question->isModal() && !question->parentWidget();
        if (question)
            question->reject(); // Escape
    });
    choose(batch, QStringLiteral("휴지통으로 이동 (2개)"));
    // No events are processed between choosing and this check, so the timer can only have fired
    // inside the question's own loop.
    EXPECT_TRUE(asked);
    EXPECT_EQ(store->items().size(), 8);
}

TEST_F(HistoryGridTest, ScrollingUnderAStillPointerMovesTheHoverToTheCellArrivingUnderIt)
{
    // With 24 captures the content is taller than the view, so there is something to scroll.
    addShots(12);
    grid->show(newestFirst());
    HistoryCell* first = view()->cell(0);
    ASSERT_TRUE(first);
    QCursor::setPos(first->mapToGlobal(first->boxRect().center()));
    // Set directly, since an enter event is not certain to follow from moving the pointer in a
    // test.
    first->setHovering(true);
    // Brings item 4, the first of the second row, to the inset from the top where item 0 was, and
    // so under the same pointer position.
    view()->verticalScrollBar()->setValue(int(view()->layout().frame(4).top() - HistoryLayout::inset));
    HistoryCell* arrived = view()->cell(4);
    ASSERT_TRUE(arrived);
    if (QCursor::pos() != first->mapToGlobal(first->boxRect().center()) && !arrived->hovering())
        GTEST_SKIP() << "this platform does not move the pointer";
    // The pointer did not move, so no mouse movement announces the new cell; the view has to work
    // out the hover after scrolling.
    EXPECT_TRUE(arrived->hovering());
    // The cell scrolled out of sight may no longer exist, which is as good as not hovering.
    EXPECT_FALSE(view()->cell(0) && view()->cell(0)->hovering());
    EXPECT_TRUE(arrived->toolbar()->isVisible());
}

TEST_F(HistoryGridTest, AToolbarButtonActsWithoutTouchingTheSelection)
{
    click(5);
    // A closed capture has one button more, the leading one that returns it to the stack.
    store->close(grid->items()[0].id);
    grid->show(newestFirst());
    HistoryCell* cell = view()->cell(0);
    ASSERT_TRUE(cell);
    cell->setHovering(true);
    QList<ToolbarButton*> buttons = cell->toolbar()->findChildren<ToolbarButton*>();
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons.first()->fullTitle(), QStringLiteral("스택으로"));
    // The toolbar is not just given a width at first hover; it must match what its buttons ask
    // for.
    EXPECT_EQ(cell->toolbar()->width(), cell->toolbar()->sizeHint().width());
    EXPECT_TRUE(cell->toolbar()->geometry().intersects(cell->boxRect()));
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    EXPECT_EQ(store->stackItems().size(), 12);
    // The click on the toolbar lies over item 0, but must not reach the grid as a click on that
    // item.
    EXPECT_EQ(selected(), (QList<int>{5}));

    // Reloaded under the pointer, the cell builds its toolbar afresh, sized to its buttons.
    grid->show(newestFirst());
    ASSERT_TRUE(cell->hovering());
    // The capture is back on the stack, so the restore button is gone and five buttons become
    // four. Leftovers of the old set would be counted as well.
    EXPECT_EQ(cell->toolbar()->findChildren<ToolbarButton*>().size(), 4);
    EXPECT_EQ(cell->toolbar()->width(), cell->toolbar()->sizeHint().width());
    // A floor of 80 pixels, in case both the width and its hint had collapsed to the same small
    // value.
    EXPECT_GT(cell->toolbar()->width(), 4 * 20);
}

namespace {

class HistoryCellTest : public HistoryFixture {};

} // namespace

TEST_F(HistoryCellTest, ToolbarsFollowTheKindAndGiveUpTheTitleWhenNarrow)
{
    gate.open();
    const CaptureItem image = addShot();
    CaptureItem closedVideo = appendFile("clip.mp4", "movie");
    store->close(closedVideo.id);
    // The copy made before closing still describes a capture on the stack, so it is read again
    // from the store.
    closedVideo = *store->item(closedVideo.id);
    const CaptureItem text = addPasted(QStringLiteral("hello"));
    const struct {
        CaptureItem item;
        int buttons;
    } cases[] = {{image, 4}, {closedVideo, 5}, {text, 3}};
    for (const auto& c : cases) {
        HistoryCell cell(*thumbnails, {}, nullptr);
        cell.resize(210, HistoryCell::cellHeight() + 10);
        cell.configure(c.item);
        // Building the toolbar on first hover spares that work for cells the pointer never visits.
        EXPECT_TRUE(cell.toolbar()->findChildren<ToolbarButton*>().isEmpty()) << "built only when needed";
        cell.setHovering(true);
        EXPECT_EQ(cell.toolbar()->findChildren<ToolbarButton*>().size(), c.buttons) << c.item.fileName.toStdString();
    }

    HistoryCell cell(*thumbnails, {}, nullptr);
    cell.resize(400, HistoryCell::cellHeight() + 10);
    cell.show();
    cell.configure(closedVideo);
    cell.setHovering(true);
    // The same button is followed through all three widths, so resizing must adapt it in place and
    // not rebuild the toolbar.
    auto* restore = cell.toolbar()->findChildren<ToolbarButton*>().first();
    EXPECT_TRUE(restore->showsTitle());
    EXPECT_EQ(cell.toolbar()->layout()->spacing(), 6);
    cell.resize(150, cell.QWidget::height());
    EXPECT_FALSE(restore->showsTitle()) << "a narrow cell shows the symbol alone";
    EXPECT_EQ(cell.toolbar()->layout()->spacing(), 4);
    cell.resize(400, cell.QWidget::height());
    EXPECT_TRUE(restore->showsTitle());
    // In the wide cell the toolbar still has to fit between the margins, with 8 pixels to spare.
    EXPECT_LE(cell.toolbar()->width(), 400 - 2 * HistoryCell::kMargin - 8);
}

TEST_F(HistoryCellTest, AnEditedCaptureKeepsItsPictureUntilTheNewOneAndLatePicturesStayOut)
{
    CaptureItem item = addShot();
    CaptureItem other = addShot(QStringLiteral("other.png"));
    HistoryCell cell(*thumbnails, {}, nullptr);
    cell.configure(item);
    // The gate holds the decode back, so the cell has nothing to show yet.
    EXPECT_FALSE(cell.showsPicture());
    gate.let(store->files().fileURL(item));
    ASSERT_TRUE(waitUntil([&] { return cell.showsPicture(); }));

    item.revision = 1; // edited: a new decode, the old picture meanwhile
    cell.configure(item);
    // It is the same capture, so the old picture stays while the new revision is decoded, and the
    // cell does not flash empty.
    EXPECT_TRUE(cell.showsPicture());
    cell.prepareForReuse();
    cell.configure(other); // reused before the edited picture came
    // For a different capture the old picture would be wrong, so it has to go at once.
    EXPECT_FALSE(cell.showsPicture());
    gate.let(store->files().fileURL(item));
    // Waiting for the cache makes sure the late decode is finished. Checking earlier would pass
    // simply because nothing had arrived.
    ASSERT_TRUE(waitUntil([&] { return thumbnails->cached(item).has_value(); }));
    EXPECT_FALSE(cell.showsPicture()) << "the edited capture's picture is not shown for another capture";
    gate.let(store->files().fileURL(other));
    EXPECT_TRUE(waitUntil([&] { return cell.showsPicture(); }));
}

TEST_F(HistoryCellTest, CaptionAndInfoLine)
{
    gate.open();
    const CaptureItem shot = appendFile("wide.png", encoded(solidImage({4, 4}), "png"), [](CaptureItem& item) {
        // At scale 2 the line shows 1441 / 2 = 720.5 as 720 and 900 / 2 as 450: points, not
        // pixels.
        item.pixelWidth = 1441;
        item.pixelHeight = 900;
        item.scale = 2;
        item.sourceApp = QStringLiteral("Firefox");
    });
    HistoryCell cell(*thumbnails, {}, nullptr);
    cell.configure(shot);
    EXPECT_EQ(cell.info(), QStringLiteral("720×450"));
    EXPECT_TRUE(cell.caption().endsWith(QStringLiteral(" · Firefox")));
    EXPECT_TRUE(cell.accessibleName().endsWith(QStringLiteral(", 스택")));
}

// The box, its plate and its border are drawn from pixmaps shared between cells of one look: a
// cell that changes look must not keep the old one, and the picture sits inside the box.
TEST_F(HistoryCellTest, ThePlateBorderAndPictureFollowTheCellsState)
{
    const QColor picture(250, 20, 20);
    const CaptureItem shot = appendFile("red.png", encoded(solidImage({400, 200}, picture), "png"), [](CaptureItem& item) {
        item.pixelWidth = 400;
        item.pixelHeight = 200;
    });
    // Uses the real file decoder, since the colour of the picture is checked here. Declared before
    // the cell, it also outlives it.
    HistoryThumbnails decoding({store.get(), [] { return 1.0; }, &HistoryThumbnails::decodeFile});
    HistoryCell cell(decoding, {}, nullptr);
    cell.resize(210, HistoryCell::cellHeight() + 2 * HistoryCell::kMargin);
    cell.configure(shot);
    ASSERT_TRUE(waitUntil([&] { return cell.showsPicture(); }));

    const QRect box = cell.boxRect();
    // A point outside the box, near the left edge and just below it, where only the plate can
    // draw.
    const QPoint plate(2, box.bottom() + 4);
    const QPoint border(box.center().x(), box.top());
    const auto look = [&] { return cell.grab().toImage(); };
    const auto near = [](QColor a, QColor b) {
        // Scaling and smoothing may shift a colour slightly, so a summed difference below 30
        // counts as equal.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
    };

    const QImage plain = look();
    EXPECT_TRUE(near(plain.pixelColor(box.center()), picture)) << "the picture fills the middle of the box";
    EXPECT_TRUE(near(plain.pixelColor(border), Theme::accent())) << "a capture on the stack has the accent border";

    cell.setShowsSelection(true);
    const QImage selected = look();
    EXPECT_NE(selected.pixelColor(plate), plain.pixelColor(plate)) << "the plate shows round the box";
    cell.setShowsSelection(false);
    // Compared with the first image and not with a fixed colour, so a plate left over from the
    // selected look is noticed.
    EXPECT_EQ(look().pixelColor(plate), plain.pixelColor(plate)) << "and goes again";

    store->close(shot.id);
    // The item is read again because `shot` still says that the capture is on the stack. No wait
    // follows: the picture must survive the change of state.
    cell.configure(*store->item(shot.id));
    const QImage closed = look();
    EXPECT_FALSE(near(closed.pixelColor(border), Theme::accent())) << "a closed capture has the plain border";
    EXPECT_TRUE(near(closed.pixelColor(box.center()), picture));
}

namespace {

// The lines of a text wrapped at `width`, as a label lays them out.
QStringList wrapped(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line has no extent until its width is set, so this must come before its start and
        // length are read.
        line.setLineWidth(width);
        // The space at which a line was broken belongs to that line. Trimming it makes a space
        // inside the result mean that there are at least two words.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// However narrow the question, its explanation never ends on a word alone, in either language.
TEST_F(HistoryGridTest, TheTrashQuestionNeverEndsOnAWordAlone)
{
    for (const bool english : {false, true}) {
        // In force until the end of each round, so the menu and the question are both built in
        // that language.
        const ShownLanguage language(english);
        grid->show(newestFirst());
        click(0);
        click(1, Qt::ShiftModifier);
        QMenu* batch = rightClick(0);
        ASSERT_TRUE(batch);
        choose(batch, english ? QStringLiteral("Move to Trash (2)") : QStringLiteral("휴지통으로 이동 (2개)"));
        QMessageBox* question = grid->trashQuestion();
        ASSERT_TRUE(question) << language.name();
        // The name Qt gives to the label with the informative text, which QMessageBox does not
        // offer through a function.
        auto* explanation = question->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(explanation);
        // Wraps the text at 61 widths without resizing the question, as different fonts and
        // screens may lead to any of them.
        for (int width = 160; width <= 640; width += 8) {
            const QStringList lines = wrapped(explanation->text(), explanation->font(), width);
            // A no-break space counts too: it ties the last words together, so they move to the
            // next line as a pair.
            EXPECT_TRUE(lines.size() == 1 || lines.last().contains(QChar(' ')) || lines.last().contains(QChar(0x00A0)))
                << language.name() << " " << width << " ends on " << lines.last().toStdString();
        }
        // Rejecting trashes nothing, so the second language finds the same captures, and no
        // question is left open in its way.
        question->reject();
    }
}
