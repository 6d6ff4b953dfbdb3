/*
 * Opens the shared selection overlay on generated stills, sends it mouse and key events, and
 * checks the outcome it reports and the image it cuts. Rectangles and drag points are in model
 * points with the origin at the lower left, while stills and widgets count rows from the top, so
 * the helpers flip y. The overlay is one object for the whole process and turns away a second
 * caller while open, so it has to be finished between selections. A test that opens it twice also
 * clears the recorded outcome in between.
 */
#include "app/capture/SelectionOverlay.h"
#include "app/capture/SelectionView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace kivano;

namespace {

// Every pixel different, so a crop shows exactly where it was cut.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red and green hold x and y modulo 256, and blue holds the two block numbers. Pixel (300,
    // 520) gets red 44, green 8 and blue 1 × 16 + 2 = 18. Colours stay unique up to 4096 pixels
    // each way.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return image;
}

class SelectionOverlayTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test may leave the overlay open. Its callback points into this fixture, so it has to
        // be finished before the fixture goes away.
        SelectionOverlay::shared().finish(SelectionOutcome::cancelled());
        QCoreApplication::processEvents();
    }

    SelectionOverlay::Target target(double pixelScale = 1) const
    {
        const Screen screen = Screens::list().first();
        // A pixelScale of 2 gives a still with twice the screen's points along each side, as on a
        // high-resolution display.
        return {screen, pattern((screen.size() * pixelScale).toSize())};
    }

    SelectionView* open(const QList<SelectionOverlay::Target>& targets, bool windowMode = true, bool click = false)
    {
        SelectionOverlay::shared().begin(targets, windowMode, click, QStringLiteral("hint"),
                                         [this](const SelectionOutcome& outcome) { outcome_ = outcome; });
        // value(0) gives null when no window was opened, where first() would not be allowed.
        SelectionView* view = SelectionOverlay::shared().windows().value(0);
        if (view) {
            // Events are sent only once the window is on screen.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        }
        return view;
    }

    // Widget points from model points (lower-left origin).
    static QPoint at(const SelectionView* view, QPointF model) { return QPoint(int(model.x()), view->height() - int(model.y())); }

    // Presses, moves through the midpoint and releases, with both ends in model points. In a view
    // 1080 high, y = 100 becomes widget row 980.
    static void drag(SelectionView* view, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(view, Qt::LeftButton, modifiers, at(view, from));
        QTest::mouseMove(view, at(view, (from + to) / 2));
        // QTest::mouseMove cannot pass modifiers or a held button, so the move to the end point is
        // built by hand with the left button down.
        QMouseEvent move(QEvent::MouseMove, at(view, to), view->mapToGlobal(at(view, to)), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, at(view, to));
    }

    // Empty until the overlay reports; this tells "no outcome yet" from a cancelled one.
    std::optional<SelectionOutcome> outcome_;
};

} // namespace

TEST_F(SelectionOverlayTest, DraggedAreaIsCutFromTheStill)
{
    const SelectionOverlay::Target screen = target();
    SelectionView* view = open({screen});
    ASSERT_NE(view, nullptr);
    const double height = view->height();
    // The drag runs from 50 to 130 rows below the top. In model points the rectangle's lower edge
    // is height - 130, while in the still the same area starts at row 50.
    drag(view, {100, height - 50}, {260, height - 130});
    ASSERT_TRUE(outcome_);
    ASSERT_EQ(outcome_->kind, SelectionOutcome::Kind::area);
    EXPECT_EQ(outcome_->area.rect, QRectF(100, height - 130, 160, 80));
    EXPECT_EQ(outcome_->area.displayID, screen.screen.displayNumber);
    EXPECT_EQ(outcome_->area.image, screen.snapshot.copy(100, 50, 160, 80));
    EXPECT_FALSE(SelectionOverlay::shared().isOpen());
    EXPECT_TRUE(SelectionOverlay::shared().windows().isEmpty());
}

TEST_F(SelectionOverlayTest, ShiftSquaresAndAltGrowsFromTheCentre)
{
    SelectionView* view = open({target()});
    // The drag measures 30 by 80, and Shift makes both sides as long as the longer one, 80.
    drag(view, {100, 100}, {130, 180}, Qt::ShiftModifier);
    ASSERT_TRUE(outcome_ && outcome_->kind == SelectionOutcome::Kind::area);
    EXPECT_EQ(outcome_->area.rect, QRectF(100, 100, 80, 80));

    // Without this the next assertion could pass on the first drag's outcome.
    outcome_.reset();
    view = open({target()});
    // The press point becomes the centre: 50 to each side gives x from 150 to 250, and 20 up and
    // down gives y from 180 to 220.
    drag(view, {200, 200}, {250, 220}, Qt::AltModifier);
    ASSERT_TRUE(outcome_ && outcome_->kind == SelectionOutcome::Kind::area);
    EXPECT_EQ(outcome_->area.rect, QRectF(150, 180, 100, 40));
}

TEST_F(SelectionOverlayTest, PressingShiftMidDragReshapesAtOnce)
{
    SelectionView* view = open({target()});
    QTest::mousePress(view, Qt::LeftButton, {}, at(view, {100, 100}));
    QMouseEvent move(QEvent::MouseMove, at(view, {130, 180}), view->mapToGlobal(at(view, {130, 180})), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &move);
    EXPECT_EQ(view->selection(), QRectF(100, 100, 30, 80));
    // No mouse move follows, so the key event alone must reshape the selection. Releasing it
    // brings back 30 by 80, which needs the true end point to be remembered, not the squared one.
    QTest::keyPress(view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(view->selection(), QRectF(100, 100, 80, 80));
    QTest::keyRelease(view, Qt::Key_Shift);
    EXPECT_EQ(view->selection(), QRectF(100, 100, 30, 80));
}

TEST_F(SelectionOverlayTest, DragPastTheEdgeIsClipped)
{
    SelectionView* view = open({target()});
    const QSizeF size(view->width(), view->height());
    // The end lies 200 points past the right edge and 100 below the bottom. What remains is 40
    // wide up to the edge and 30 high down to zero.
    drag(view, {size.width() - 40, 30}, {size.width() + 200, -100});
    ASSERT_TRUE(outcome_ && outcome_->kind == SelectionOutcome::Kind::area);
    EXPECT_EQ(outcome_->area.rect, QRectF(size.width() - 40, 0, 40, 30));
}

TEST_F(SelectionOverlayTest, SmallDragsAndClicks)
{
    SelectionView* view = open({target()});
    drag(view, {100, 100}, {103, 200}); // 3 points wide: a click
    // One short side is enough to count as a click, although the drag is 100 points high. Without
    // the click flag it only clears the selection and the overlay stays open.
    EXPECT_FALSE(outcome_);
    EXPECT_TRUE(SelectionOverlay::shared().isOpen());
    EXPECT_EQ(view->selection(), std::nullopt);
    SelectionOverlay::shared().finish(SelectionOutcome::cancelled());

    outcome_.reset();
    // With the click flag set, the same short drag selects the whole screen.
    view = open({target()}, false, true);
    drag(view, {100, 100}, {103, 200});
    ASSERT_TRUE(outcome_ && outcome_->kind == SelectionOutcome::Kind::area);
    EXPECT_EQ(outcome_->area.rect, QRectF(0, 0, view->width(), view->height()));
}

TEST_F(SelectionOverlayTest, KeysAndTheRightButton)
{
    // An empty kind means the key must leave the overlay open: Space outside window mode, and
    // Return.
    const struct {
        bool windowMode;
        std::function<void(SelectionView*)> act;
        std::optional<SelectionOutcome::Kind> kind;
    } cases[] = {
        {true, [](SelectionView* v) { QTest::keyClick(v, Qt::Key_Escape); }, SelectionOutcome::Kind::cancelled},
        {true, [](SelectionView* v) { QTest::mouseClick(v, Qt::RightButton); }, SelectionOutcome::Kind::cancelled},
        {true, [](SelectionView* v) { QTest::keyClick(v, Qt::Key_Space); }, SelectionOutcome::Kind::windowMode},
        {false, [](SelectionView* v) { QTest::keyClick(v, Qt::Key_Space); }, std::nullopt},
        {true, [](SelectionView* v) { QTest::keyClick(v, Qt::Key_Return); }, std::nullopt},
    };
    for (const auto& c : cases) {
        outcome_.reset();
        SelectionView* view = open({target()}, c.windowMode);
        c.act(view);
        EXPECT_EQ(outcome_ ? std::optional(outcome_->kind) : std::nullopt, c.kind);
        // Closes the overlay for the cases that left it open, or the next begin would be turned
        // away. For those it also records a cancelled outcome, which the reset at the top of the
        // loop removes.
        SelectionOverlay::shared().finish(SelectionOutcome::cancelled());
    }
}

TEST_F(SelectionOverlayTest, ASecondCallerIsCancelledAndTheFirstStaysOpen)
{
    open({target()});
    std::optional<SelectionOutcome> second;
    SelectionOverlay::shared().begin({target()}, true, false, {}, [&](const SelectionOutcome& o) { second = o; });
    // No events are processed in between, so the refusal has to arrive inside begin itself.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, SelectionOutcome::Kind::cancelled);
    EXPECT_TRUE(SelectionOverlay::shared().isOpen());
    EXPECT_EQ(SelectionOverlay::shared().windows().size(), 1);
    EXPECT_FALSE(outcome_);

    std::optional<SelectionOutcome> empty;
    // The first selection must be closed here; otherwise the call below would be refused for being
    // second and not for having no targets.
    SelectionOverlay::shared().finish(SelectionOutcome::cancelled());
    SelectionOverlay::shared().begin({}, true, false, {}, [&](const SelectionOutcome& o) { empty = o; });
    ASSERT_TRUE(empty);
    EXPECT_FALSE(SelectionOverlay::shared().isOpen());
}

TEST_F(SelectionOverlayTest, DoubleResolutionStill)
{
    const SelectionOverlay::Target screen = target(2);
    SelectionView* view = open({screen});
    EXPECT_EQ(view->scale(), 2);
    const double height = view->height();
    // The area starts 10 points from the left and 20 from the top and measures 100 by 50. At two
    // pixels per point it is cut at (20, 40) with 200 by 100 pixels.
    drag(view, {10, height - 20}, {110, height - 70});
    ASSERT_TRUE(outcome_ && outcome_->kind == SelectionOutcome::Kind::area);
    EXPECT_EQ(outcome_->area.scale, 2);
    EXPECT_EQ(outcome_->area.image.size(), QSize(200, 100));
    EXPECT_EQ(outcome_->area.image, screen.snapshot.copy(20, 40, 200, 100));
}

TEST_F(SelectionOverlayTest, OneOutcomeClosesEveryWindowAndOnlyTheKeyWindowHints)
{
    // The same screen is given twice, which yields two windows without needing a second monitor.
    open({target(), target()});
    const QList<SelectionView*> views = SelectionOverlay::shared().windows();
    ASSERT_EQ(views.size(), 2);
    // Unequal flags mean that exactly one of the two shows the hint.
    EXPECT_NE(views[0]->isHintShown(), views[1]->isHintShown());
    QTest::keyClick(views[1], Qt::Key_Escape);
    ASSERT_TRUE(outcome_);
    EXPECT_TRUE(SelectionOverlay::shared().windows().isEmpty());
}

// The screen's window outlives a selection, so the next one shows without making a new window;
// keys sent to that window, as the keyboard grab sends them, reach the view inside it.
TEST_F(SelectionOverlayTest, TheScreensWindowIsKeptAndHandsKeysToItsView)
{
    SelectionView* first = open({target()});
    ASSERT_NE(first, nullptr);
    QWidget* frame = first->window();
    ASSERT_NE(frame, first);
    const WId id = frame->winId();
    // The key goes to the native window, not to the view, so it arrives only if the frame passes
    // it on.
    QTest::keyClick(frame->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(outcome_);
    EXPECT_EQ(outcome_->kind, SelectionOutcome::Kind::cancelled);
    // The frame is hidden and not deleted, so the pointer can still be used for the second
    // selection.
    EXPECT_FALSE(frame->isVisible());

    outcome_.reset();
    const SelectionOverlay::Target screen = target();
    SelectionView* second = open({screen});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->window(), frame);
    // The same id shows that the native window itself was kept, not just the widget around it.
    EXPECT_EQ(frame->winId(), id);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(second->geometry(), frame->rect());
    QTest::keyClick(frame->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(outcome_);
    EXPECT_EQ(outcome_->kind, SelectionOutcome::Kind::windowMode);
}

// A repaint of part of the view shows that part of the still, at its place.
TEST_F(SelectionOverlayTest, APartialRepaintDrawsThatPartOfTheStill)
{
    const SelectionOverlay::Target screen = target();
    SelectionView* view = open({screen});
    ASSERT_NE(view, nullptr);
    // The part lies away from the origin, so a repaint that drew the still from its top left
    // corner would give different pixels.
    const QRect part(301, 117, 40, 23);
    const QImage drawn = view->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn, screen.snapshot.copy(part));
}
