/*
 * Drives the annotation canvas with synthetic mouse, key and input method events and checks the
 * marks, the undo steps and the change callbacks that result. CanvasRig holds a canvas of known
 * geometry, so tests speak in image coordinates and the rig turns them into view coordinates.
 * Events are sent synchronously, which lets a test look at the canvas between a press and its
 * release. The tests cover drawing, selecting, moving, text entry, tool keys and painting, with
 * special care for an undo, Esc or click that arrives while something is still under way.
 */
#include "app/editor/AnnotationCanvas.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using kivano::Annotation;
using kivano::AnnotationCanvas;
using kivano::AnnotationTool;
using kivano::RGBAColor;

namespace {

// X keycodes (evdev + 8) of the letter keys the canvas reads by position.
constexpr quint32 kScanV = 55;
constexpr quint32 kScanA = 38;
// Lock states as X reports them in the native modifiers. Qt::KeyboardModifiers has no flag for
// either lock, so the tests have to pass them separately.
constexpr quint32 kNumLockMask = 0x10;
constexpr quint32 kCapsLockMask = 0x2;

QImage whiteImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, and the painting test compares against white.
    image.fill(Qt::white);
    return image;
}

// A 400 x 300 capture at scale 1 in a 448 x 348 canvas: the image fills (24, 24, 400, 300) at
// one view point per pixel, so view = image + 24.
struct CanvasRig {
    std::unique_ptr<AnnotationCanvas> canvas;
    // Counts onChange calls, so tests can tell one change for a whole gesture from one for each
    // event.
    int changes = 0;
    // The last tool the canvas asked for by key; empty as long as no key was taken.
    std::optional<AnnotationTool> shortcut;

    // The callbacks capture this, so the rig must stay where it was built.
    explicit CanvasRig(QList<Annotation> marks = {})
        : canvas(std::make_unique<AnnotationCanvas>(whiteImage({400, 300}), 1.0, std::move(marks)))
    {
        canvas->resize(448, 348);
        canvas->onChange = [this] { ++changes; };
        canvas->onToolShortcut = [this](AnnotationTool tool) { shortcut = tool; };
        canvas->show();
    }

    // Takes image coordinates; the added 24 is right only at the size set in the constructor. As
    // Qt reports them, a move has no button of its own but the left one held, and a release names
    // the left button but holds none.
    void mouse(QEvent::Type type, QPointF image, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF view = image + QPointF(24, 24);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, view, canvas->mapToGlobal(view), button, held, modifiers);
        QApplication::sendEvent(canvas.get(), &event);
    }
    // Sets the tool first, then sends one press, one move and one release. Tests that need to look
    // or interfere halfway call mouse() themselves.
    void drag(AnnotationTool tool, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        canvas->setTool(tool);
        mouse(QEvent::MouseButtonPress, from, modifiers);
        mouse(QEvent::MouseMove, to, modifiers);
        mouse(QEvent::MouseButtonRelease, to, modifiers);
    }
    void click(AnnotationTool tool, QPointF at)
    {
        canvas->setTool(tool);
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
    }
    // The defaults leave the scan code at 0, which suits keys known by their symbol, such as Esc
    // and Delete. Tool keys need the scan code, and the lock states go in through native.
    void key(int key, quint32 scanCode = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 native = 0)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, native);
        QApplication::sendEvent(canvas.get(), &event);
    }
    void type(const QString& text)
    {
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(canvas->textField());
        QTest::keyClicks(canvas->textField(), text);
    }
    // Counts by undoing until nothing is left, so the canvas has lost its marks' history position
    // afterwards. Call it last in a test.
    int undoSteps()
    {
        int steps = 0;
        while (canvas->canUndo()) {
            canvas->undo();
            ++steps;
        }
        return steps;
    }
};

} // namespace

// The limits are tried from both sides: a rectangle 4 wide and 40 high is dropped though it is
// tall enough, while 5 x 5 is kept; an arrow of length 6 is dropped and one of 6.1 kept.
TEST(AnnotationCanvas, DropsMarksBelowTheirMinimumSize)
{
    const struct {
        AnnotationTool tool;
        QPointF from;
        QPointF to;
        bool kept;
    } cases[] = {
        {AnnotationTool::rectangle, {100, 100}, {100, 100}, false}, // a click
        {AnnotationTool::rectangle, {100, 100}, {104, 140}, false}, // 4 wide
        {AnnotationTool::rectangle, {100, 100}, {105, 105}, true},
        {AnnotationTool::arrow, {100, 100}, {106, 100}, false},
        {AnnotationTool::arrow, {100, 100}, {106.1, 100}, true},
        {AnnotationTool::pen, {10, 10}, {13, 10}, false},
        {AnnotationTool::pen, {10, 10}, {20, 10}, true},
    };
    for (const auto& c : cases) {
        CanvasRig rig;
        rig.drag(c.tool, c.from, c.to);
        // A dropped mark must leave no trace: no annotation, no undo step and no change reported.
        EXPECT_EQ(rig.canvas->annotations().size(), c.kept ? 1 : 0) << int(c.tool) << " to " << c.to.x();
        EXPECT_EQ(rig.canvas->canUndo(), c.kept);
        EXPECT_EQ(rig.changes, c.kept ? 1 : 0);
    }
}

TEST(AnnotationCanvas, DraftsAreClampedToTheImageAndTakeTheStyle)
{
    CanvasRig rig;
    rig.canvas->setColor(RGBAColor::palette()[4]);
    rig.canvas->setStrokeSize(kivano::StrokeSize::large);
    // Both ends lie outside the 400 wide image: x = -20 becomes 0 and x = 600 becomes 400, while
    // the y values 50 and 120 are inside and stay.
    rig.drag(AnnotationTool::ellipse, {-20, 50}, {600, 120});
    ASSERT_EQ(rig.canvas->annotations().size(), 1);
    const Annotation& mark = rig.canvas->annotations().first();
    EXPECT_EQ(mark.kind, Annotation::Kind::ellipse);
    EXPECT_EQ(mark.start, QPointF(0, 50));
    EXPECT_EQ(mark.end, QPointF(400, 120));
    EXPECT_EQ(mark.lineWidth, 7);
    EXPECT_EQ(mark.color, RGBAColor::palette()[4]);
}

TEST(AnnotationCanvas, CountersNumberFromTheLargest)
{
    CanvasRig rig;
    for (int i = 0; i < 3; ++i)
        rig.click(AnnotationTool::counter, {50.0 + 60 * i, 50});
    // The counters sit at x = 50, 110 and 170, so this picks number 2.
    rig.click(AnnotationTool::select, {110, 50});
    ASSERT_TRUE(rig.canvas->selectedID());
    rig.key(Qt::Key_Backspace);
    rig.click(AnnotationTool::counter, {50, 200});
    QList<qint64> numbers;
    for (const Annotation& a : rig.canvas->annotations())
        numbers.append(*a.number);
    // The next number is the largest one plus one, here 3 + 1 = 4. Counting the marks would give 3
    // a second time, and the gap left by 2 is not filled.
    EXPECT_EQ(numbers, (QList<qint64>{1, 3, 4}));

    // x = -10 in the image is x = 14 in the view: on the canvas, but in the surround left of the
    // image.
    rig.click(AnnotationTool::counter, {-10, 50});
    EXPECT_EQ(rig.canvas->annotations().size(), 3) << "a click outside the image adds nothing";
}

TEST(AnnotationCanvas, SelectsTheTopMostAndMovesWithOneUndoStep)
{
    CanvasRig rig;
    rig.drag(AnnotationTool::rectangle, {10, 10}, {110, 110});
    rig.drag(AnnotationTool::rectangle, {50, 50}, {150, 150});
    const QUuid later = rig.canvas->annotations().last().id;
    const int changesBefore = rig.changes;

    // (80, 80) lies in both rectangles, which span 10 to 110 and 50 to 150; the one drawn later
    // wins.
    rig.click(AnnotationTool::select, {80, 80});
    EXPECT_EQ(rig.canvas->selectedID(), later);
    EXPECT_EQ(rig.changes, changesBefore) << "a click without a drag changes nothing";

    rig.canvas->setTool(AnnotationTool::select);
    rig.mouse(QEvent::MouseButtonPress, {80, 80});
    rig.mouse(QEvent::MouseMove, {90, 85});
    // The second move is there to show that moves neither add up wrongly nor take a snapshot each.
    // From press to release the pointer goes (20, 10), so the start goes from (50, 50) to (70,
    // 60).
    rig.mouse(QEvent::MouseMove, {100, 90});
    rig.mouse(QEvent::MouseButtonRelease, {100, 90});
    EXPECT_EQ(rig.canvas->annotations().last().start, QPointF(70, 60));
    EXPECT_EQ(rig.changes, changesBefore + 1) << "one change at mouse up";
    rig.canvas->undo();
    EXPECT_EQ(rig.canvas->annotations().last().start, QPointF(50, 50)) << "one snapshot for the whole move";

    rig.click(AnnotationTool::select, {80, 80});
    rig.canvas->setTool(AnnotationTool::pen);
    EXPECT_FALSE(rig.canvas->selectedID()) << "a drawing tool clears the selection";
}

// An undo in mid-gesture first finishes the gesture as a step of its own and then takes back that
// step. The mouse button is still down at that point, so the moves and the release that follow
// must find no gesture to continue.
TEST(AnnotationCanvas, UndoDuringADragEndsItAsOneStepFirst)
{
    CanvasRig rig;
    rig.drag(AnnotationTool::rectangle, {10, 10}, {110, 110});
    rig.drag(AnnotationTool::rectangle, {150, 150}, {250, 250});
    rig.canvas->setTool(AnnotationTool::select);
    rig.mouse(QEvent::MouseButtonPress, {200, 200});
    rig.mouse(QEvent::MouseMove, {210, 205});
    rig.canvas->undo();
    EXPECT_EQ(rig.canvas->annotations().last().start, QPointF(150, 150)) << "back where it was before the drag";
    rig.mouse(QEvent::MouseMove, {220, 215});
    rig.mouse(QEvent::MouseButtonRelease, {220, 215});
    EXPECT_EQ(rig.canvas->annotations().last().start, QPointF(150, 150)) << "the ended drag moves it no more";
    // The move was used up by the first undo, so this one takes back the drawing of the second
    // rectangle.
    rig.canvas->undo();
    EXPECT_EQ(rig.canvas->annotations().size(), 1) << "then the step before";

    rig.canvas->setTool(AnnotationTool::arrow);
    rig.mouse(QEvent::MouseButtonPress, {20, 200});
    rig.mouse(QEvent::MouseMove, {120, 250});
    // If the unfinished arrow were not made a step first, this undo would take away the remaining
    // rectangle instead, and the size check below would find 0 marks.
    rig.canvas->undo();
    rig.mouse(QEvent::MouseMove, {150, 280});
    rig.mouse(QEvent::MouseButtonRelease, {150, 280});
    ASSERT_EQ(rig.canvas->annotations().size(), 1) << "a drawing under way is a step the undo takes back";
    EXPECT_EQ(rig.canvas->annotations().first().kind, Annotation::Kind::rectangle);
    EXPECT_FALSE(rig.canvas->draft());
}

TEST(AnnotationCanvas, EscCancelsTheDraftThenTheSelection)
{
    CanvasRig rig;
    rig.drag(AnnotationTool::rectangle, {10, 10}, {110, 110});
    // A click inside the outline, 10 points from the corner, is enough to select the rectangle.
    rig.click(AnnotationTool::select, {20, 20});
    // A drawing tool clears the selection, so the rectangle has to be clicked again. Setting the
    // select tool once more must then keep it selected.
    rig.canvas->setTool(AnnotationTool::rectangle);
    rig.click(AnnotationTool::select, {20, 20});
    rig.canvas->setTool(AnnotationTool::select);
    ASSERT_TRUE(rig.canvas->selectedID());

    CanvasRig drawing;
    drawing.canvas->setTool(AnnotationTool::arrow);
    drawing.mouse(QEvent::MouseButtonPress, {10, 10});
    drawing.mouse(QEvent::MouseMove, {200, 10});
    drawing.key(Qt::Key_Escape);
    // The release comes after Esc on purpose: with the draft gone it must not add the arrow, which
    // at 190 long would easily pass the minimum.
    drawing.mouse(QEvent::MouseButtonRelease, {200, 10});
    EXPECT_TRUE(drawing.canvas->annotations().isEmpty()) << "Esc dropped the arrow being drawn";

    // With no draft under way Esc gives up the selection, and the mark itself stays.
    rig.key(Qt::Key_Escape);
    EXPECT_FALSE(rig.canvas->selectedID());
    EXPECT_EQ(rig.canvas->annotations().size(), 1);
}

// The arrow already has the current style, yet applying it again counts as a change. The two undo
// steps are the drawing and the restyle; the click that selects adds none.
TEST(AnnotationCanvas, RestyleTakesAStepEvenWhenUnchanged)
{
    CanvasRig rig;
    rig.drag(AnnotationTool::arrow, {10, 10}, {200, 10});
    rig.click(AnnotationTool::select, {100, 10});
    const int steps = rig.changes;
    rig.canvas->applyStyleToSelection();
    EXPECT_EQ(rig.changes, steps + 1);
    EXPECT_EQ(rig.undoSteps(), 2);
}

// Num Lock must not get in the way of a tool key, whereas Caps Lock blocks it just as Ctrl, Alt
// and Super do. Shift is let through.
TEST(AnnotationCanvas, ToolKeysArePositionalAndOnlyWithShift)
{
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        quint32 native;
        bool taken;
    } cases[] = {
        {"V", Qt::NoModifier, 0, true},
        {"Shift+V", Qt::ShiftModifier, 0, true},
        {"V with Num Lock on", Qt::NoModifier, kNumLockMask, true},
        {"Ctrl+V", Qt::ControlModifier, 0, false},
        {"Alt+V", Qt::AltModifier, 0, false},
        {"Super+V", Qt::MetaModifier, 0, false},
        {"V with Caps Lock on", Qt::NoModifier, kCapsLockMask, false},
    };
    for (const auto& c : cases) {
        CanvasRig rig;
        // The key's symbol is Cyrillic (a Russian layout); only its position counts.
        rig.key(0x0436, kScanV, c.modifiers, c.native);
        EXPECT_EQ(rig.shortcut.has_value(), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(rig.shortcut, AnnotationTool::select) << c.name;
        }
        // The canvas reports the wanted tool through onToolShortcut and leaves its own at the
        // arrow it starts with. Whoever sets the callback has to call setTool().
        EXPECT_EQ(rig.canvas->tool(), AnnotationTool::arrow) << "the owner sets the tool";
    }
    CanvasRig rig;
    rig.key(Qt::Key_A, kScanA);
    // The arrow is also the starting tool, so the test looks at the callback's value and not at
    // tool().
    EXPECT_EQ(rig.shortcut, AnnotationTool::arrow);
}

TEST(AnnotationCanvas, DeleteAndBackspaceRemoveTheSelection)
{
    for (const int key : {int(Qt::Key_Delete), int(Qt::Key_Backspace)}) {
        CanvasRig rig;
        rig.drag(AnnotationTool::rectangle, {10, 10}, {110, 110});
        // The first press comes before anything is selected and must leave the rectangle alone,
        // even though it is the only mark.
        rig.key(key);
        EXPECT_EQ(rig.canvas->annotations().size(), 1) << "nothing selected";
        rig.click(AnnotationTool::select, {50, 50});
        rig.key(key);
        EXPECT_TRUE(rig.canvas->annotations().isEmpty());
        EXPECT_FALSE(rig.canvas->selectedID());
    }
}

TEST(AnnotationCanvasText, CommitsTrimmedTextInTheCurrentStyle)
{
    CanvasRig rig;
    rig.click(AnnotationTool::text, {40, 50});
    ASSERT_TRUE(rig.canvas->textField());
    EXPECT_EQ(rig.canvas->textField()->placeholderText(), QString::fromUtf8("텍스트 입력 후 ↩"));
    // The field starts at x = 40 and may reach the image's edge at 400, so it is 400 - 40 = 360
    // wide at one view point per pixel.
    EXPECT_EQ(rig.canvas->textField()->width(), 360) << "the image's right edge minus the anchor";
    rig.type(QStringLiteral("  hello world \t"));
    // Set while the entry is open, after the typing: the mark takes its colour when Return commits
    // it, not when the field was opened.
    rig.canvas->setColor(RGBAColor::palette()[3]);
    QTest::keyClick(rig.canvas->textField(), Qt::Key_Return);
    ASSERT_FALSE(rig.canvas->textField());
    ASSERT_EQ(rig.canvas->annotations().size(), 1);
    const Annotation& text = rig.canvas->annotations().first();
    EXPECT_EQ(text.text, QStringLiteral("hello world"));
    EXPECT_EQ(text.start, QPointF(40, 50));
    EXPECT_EQ(text.fontSize, 24);
    EXPECT_EQ(text.lineWidth, 0);
    EXPECT_EQ(text.color, RGBAColor::palette()[3]) << "the colour at commit time";
}

// Covers both ways an entry can end without a mark: Return on text that is empty once trimmed, and
// Esc on real text. Neither may leave an undo step behind.
TEST(AnnotationCanvasText, BlankTextAndEscAddNothing)
{
    CanvasRig rig;
    rig.click(AnnotationTool::text, {40, 50});
    rig.type(QStringLiteral("   "));
    QTest::keyClick(rig.canvas->textField(), Qt::Key_Return);
    rig.click(AnnotationTool::text, {40, 50});
    rig.type(QStringLiteral("gone"));
    QTest::keyClick(rig.canvas->textField(), Qt::Key_Escape);
    EXPECT_FALSE(rig.canvas->textField());
    EXPECT_TRUE(rig.canvas->annotations().isEmpty());
    EXPECT_FALSE(rig.canvas->canUndo());
}

TEST(AnnotationCanvasText, UndoCommitsTheOpenEntryFirst)
{
    CanvasRig rig;
    rig.click(AnnotationTool::text, {40, 50});
    rig.type(QStringLiteral("note"));
    rig.canvas->undo();
    EXPECT_TRUE(rig.canvas->annotations().isEmpty());
    // After the undo alone, an entry that was thrown away would look the same as one that was
    // committed and taken back. The redo tells them apart, since it can bring back only what was
    // committed.
    rig.canvas->redo();
    ASSERT_EQ(rig.canvas->annotations().size(), 1);
    EXPECT_EQ(rig.canvas->annotations().first().text, QStringLiteral("note"));
}

// A syllable still being composed is held as preedit text and is not yet part of the line edit's
// text(). The click has to bring the composition to an end before the mark is made, or the mark
// would hold only the first syllable.
TEST(AnnotationCanvasText, AClickKeepsASyllableInComposition)
{
    CanvasRig rig;
    rig.click(AnnotationTool::text, {40, 50});
    rig.canvas->textField()->insert(QString::fromUtf8("가"));
    QInputMethodEvent composing(QString::fromUtf8("나"), {});
    QApplication::sendEvent(rig.canvas->textField(), &composing);
    rig.click(AnnotationTool::text, {300, 200});
    ASSERT_GE(rig.canvas->annotations().size(), 1);
    EXPECT_EQ(rig.canvas->annotations().first().text, QString::fromUtf8("가나"));
    EXPECT_TRUE(rig.canvas->textField()) << "a new entry opened at the click";
}

TEST(AnnotationCanvas, ANullViewOnlyCommitsTheOpenText)
{
    CanvasRig rig;
    rig.click(AnnotationTool::text, {40, 50});
    rig.type(QStringLiteral("kept"));
    // The image has 24 points of margin on each side, 48 together, so a 40 point canvas has no
    // room left for it. There is then no usable mapping from view to image.
    rig.canvas->resize(40, 40);
    for (const AnnotationTool tool : {AnnotationTool::counter, AnnotationTool::arrow, AnnotationTool::select}) {
        rig.canvas->setTool(tool);
        // Built by hand in view coordinates, since the rig's mouse() assumes the full-sized
        // canvas.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.canvas.get(), &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 30), QPointF(30, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.canvas.get(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 30), QPointF(30, 30), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(rig.canvas.get(), &release);
    }
    ASSERT_EQ(rig.canvas->annotations().size(), 1);
    EXPECT_EQ(rig.canvas->annotations().first().text, QStringLiteral("kept"));
    // Mapping a point through an image of zero size could give an infinite or undefined
    // coordinate.
    EXPECT_TRUE(std::isfinite(rig.canvas->annotations().first().start.x()));
    // The closed text field should give the focus back to the canvas; that can be told only while
    // the window is active.
    EXPECT_TRUE(rig.canvas->hasFocus() || !rig.canvas->isActiveWindow());
}

// Samples single pixels of the grabbed widget at image position + 24. The points are chosen so the
// marks don't hide each other: the arrow runs along y = 150, the rectangle's side is read at y =
// 170 and its inside at y = 120.
TEST(AnnotationCanvas, PaintsMarksOnTheImageOnly)
{
    CanvasRig rig;
    rig.canvas->setColor(RGBAColor::palette()[0]);
    rig.drag(AnnotationTool::rectangle, {100, 100}, {300, 200});
    rig.drag(AnnotationTool::arrow, {10, 150}, {390, 150});
    const QImage shot = rig.canvas->grab().toImage();
    EXPECT_EQ(shot.pixelColor(24 + 200, 24 + 150), QColor(255, 59, 48)) << "the arrow's shaft";
    EXPECT_EQ(shot.pixelColor(24 + 100, 24 + 170), QColor(255, 59, 48)) << "the rectangle's left side";
    EXPECT_EQ(shot.pixelColor(24 + 200, 24 + 120), QColor(Qt::white)) << "inside the rectangle";
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(36, 36, 36)) << "the grey surround";

    rig.canvas->undo();
    EXPECT_EQ(rig.canvas->grab().toImage().pixelColor(24 + 200, 24 + 150), QColor(Qt::white)) << "undone arrow";

    // Mid-move the rectangle shows where it is dragged, and not where it was.
    rig.canvas->setTool(AnnotationTool::select);
    rig.mouse(QEvent::MouseButtonPress, {100, 170});
    rig.mouse(QEvent::MouseMove, {120, 170});
    // Grabbed before the release, so it shows the move while it is still under way. The pointer
    // went 20 to the right, which takes the left side from x = 100 to x = 120.
    const QImage moving = rig.canvas->grab().toImage();
    EXPECT_EQ(moving.pixelColor(24 + 120, 24 + 170), QColor(255, 59, 48));
    EXPECT_EQ(moving.pixelColor(24 + 100, 24 + 170), QColor(Qt::white));
    rig.mouse(QEvent::MouseButtonRelease, {120, 170});
    EXPECT_EQ(rig.canvas->grab().toImage().pixelColor(24 + 120, 24 + 170), QColor(255, 59, 48));
}
