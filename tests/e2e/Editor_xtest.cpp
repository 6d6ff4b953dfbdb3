/*
 * Runs the program as a process of its own on a 2400 x 900 desktop and works its annotation editor
 * through xdotool. Results are read from outside: JSON and picture files under the temporary home,
 * the frames of the program's windows, and pixels grabbed from the screen. A test takes a capture,
 * opens the editor from its card, draws an arrow and then saves it or drags it out, and each step
 * relies on the one before. Because the desktop is a single grey, a pixel of another colour in a
 * capture must come from an edit.
 */
#include "RunningKivano.h"
#include "platform/screens/ScreenGrabber.h"
#include "support/DropTarget.h"
#include "support/ImageFiles.h"
#include "support/PulseServer.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

using namespace kivano;
using namespace kivano::test;

namespace {

// Compared exactly in marked(), so the root picture must be filled with this very colour.
constexpr QRgb kDesktop = qRgb(128, 128, 128);
// Cards are told from the program's other windows by this width, so it must match the width the
// program gives them; otherwise cardFrames() stays empty.
constexpr int kCardWidth = 224;

// xdotool accepts several commands in one call, and the callers join lists to send a whole gesture
// at once.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0) << arguments.join(' ').toStdString();
}

QStringList at(QPoint point)
{
    return {QString::number(point.x()), QString::number(point.y())};
}

void pause(int ms)
{
    // A condition that never holds makes waitUntil run to its time limit.
    waitUntil([] { return false; }, ms);
}

QImage grabbed(const QRect& rect)
{
    return ScreenGrabber().grab(rect).image;
}

void saveScreenshot(const QString& name)
{
    const QString path = outputFolder("EditorE2E") + "/" + name;
    // The pictures are for people to look at; no check depends on them.
    grabbed(QRect(0, 0, 2400, 900)).save(path);
    std::cout << "screenshot: " << path.toStdString() << std::endl;
}

// Pixels of an image that are not the plain desktop the capture was taken of.
int marked(const QImage& image)
{
    int count = 0;
    // RGB32 pixels read back as opaque, as kDesktop is, so only the colour decides.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += rgb.pixel(x, y) != kDesktop ? 1 : 0;
    return count;
}

// The running program on a plain grey desktop wide enough for the editor and, beside it, a
// window to drop on; its captures are full-screen stills of that desktop.
class EditorE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program starts last: its files go into the home and its captures show the root
        // picture, so both have to be in place first.
        startXApplication({.width = 2400, .height = 900, .windowManager = true});
        home = std::make_unique<TempHome>();
        ASSERT_TRUE(setRootPicture(xSession().display(), solidImage({2400, 900}, QColor(kDesktop))));
        kivano = std::make_unique<RunningKivano>();
        ASSERT_TRUE(kivano->waitForLaunch()) << kivano->log().toStdString();
    }

    QString root() const { return home->dataHome() + "/Kivano"; }
    QJsonArray items() const
    {
        QFile file(root() + "/index.json");
        // Read anew on each call. A file that is absent or cannot be parsed counts as no items, so
        // polling can begin before the first save.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
    }
    // An unknown id gives an empty object, whose fields read as false, 0 or an empty string.
    QJsonObject item(const QString& id) const
    {
        for (const QJsonValue& value : items())
            if (value.toObject()["id"].toString() == id)
                return value.toObject();
        return {};
    }
    QString capturePath(const QJsonObject& item) const { return root() + "/Captures/" + item["fileName"].toString(); }
    // Originals and documents are named by the upper-case id, whereas the capture itself goes by
    // the name in its record.
    QString originalPath(const QString& id) const { return root() + "/Originals/" + id.toUpper() + ".png"; }
    QString documentPath(const QString& id) const { return root() + "/Annotations/" + id.toUpper() + ".json"; }

    // A full-screen capture through its hot key; its identifier once its card is at rest.
    QString takeCapture()
    {
        // Both counts are taken before the key press, since the waits below look for exactly one
        // more of each.
        const qsizetype before = items().size();
        const qsizetype cards = cardFrames().size();
        runTool({"xdotool", "key", "ctrl+shift+3"});
        EXPECT_TRUE(waitUntil([&] { return items().size() == before + 1; })) << kivano->log().toStdString();
        EXPECT_TRUE(waitUntil([&] { return cardFrames().size() == cards + 1; })) << kivano->log().toStdString();
        pause(600); // the card slides in
        // Relies on the newest record standing last in the index.
        return items().last().toObject()["id"].toString();
    }

    // The cards on screen, newest (topmost) first; the footer is lower than any card.
    QList<QRect> cardFrames() const
    {
        QList<QRect> cards;
        for (const QRect& frame : visibleWindowFrames(kivano->pid()))
            if (frame.width() == kCardWidth && frame.height() > 40)
                cards.append(frame);
        // The order in which windows are listed says nothing about their place, so the top edge
        // decides.
        std::sort(cards.begin(), cards.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        return cards;
    }

    // The editor's window: the program's one window wider than its minimum of 760.
    QString editorWindow() const
    {
        const QByteArray ids = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(kivano->pid())}).output;
        // The output ends with a newline, so the split leaves an empty piece that is skipped.
        for (const QByteArray& id : ids.split('\n'))
            if (!id.isEmpty() && windowGeometry(QString::fromLatin1(id)).width() >= 760)
                return QString::fromLatin1(id);
        return {};
    }
    std::optional<QRect> editorFrame() const
    {
        const QString window = editorWindow();
        // nullopt means no editor is open, which lets the same call serve for waiting until it
        // appears and until it has gone.
        return window.isEmpty() ? std::nullopt : std::optional(windowGeometry(window));
    }
    QString editorTitle() const
    {
        return QString::fromUtf8(runTool({"xdotool", "getwindowname", editorWindow()}).output.trimmed());
    }

    // Hovers the card until its buttons show, then clicks its edit button (lower left).
    QRect openEditor(const QRect& card)
    {
        // Two moves three pixels apart guarantee real motion within the card, even if the pointer
        // already rested on one of the two points.
        xdotool(QStringList{"mousemove"} + at(card.center() - QPoint(3, 3)));
        xdotool(QStringList{"mousemove"} + at(card.center()));
        pause(500); // the buttons fade in
        // Aims 20 pixels in from the card's left and bottom edges.
        xdotool(QStringList{"mousemove"} + at(QPoint(card.left() + 8 + 12, card.bottom() - 8 - 12)) + QStringList{"click", "1"});
        std::optional<QRect> frame;
        // The condition stores the frame as it tests it, so the value that ended the wait is the
        // one returned. On a timeout the result is a null rectangle, which callers check for.
        EXPECT_TRUE(waitUntil([&] { return (frame = editorFrame()).has_value(); })) << kivano->log().toStdString();
        pause(300); // the window manager gives it the focus
        return frame.value_or(QRect());
    }

    // Drags an arrow across the canvas, below the 52-point toolbar.
    void drawArrow(const QRect& editor)
    {
        // No tool is picked first, so this relies on the editor opening with the arrow active. Ten
        // steps of 30 by 15 lead from 300, 200 to 600, 350 within the window.
        const QPoint from = editor.topLeft() + QPoint(300, 200);
        xdotool(QStringList{"mousemove"} + at(from) + QStringList{"mousedown", "1"});
        for (int step = 1; step <= 10; ++step)
            xdotool(QStringList{"mousemove"} + at(from + QPoint(step * 30, step * 15)));
        xdotool({"mouseup", "1"});
        ASSERT_TRUE(waitUntil([&] { return editorTitle().endsWith('*'); })) << "the editor is marked as changed";
    }

    // The drag handle, found by its tint: the accent at 15 % over the toolbar, right of the middle.
    QPoint dragHandle(const QRect& editor) const
    {
        const QImage toolbar = grabbed(QRect(editor.left(), editor.top(), editor.width(), 52));
        // Taken near the left end at half height, which must be a bare piece of the toolbar,
        // because the expected colour is mixed from it.
        const QRgb tint = toolbar.pixel(8, 26);
        const QColor accent(255, 107, 53);
        const QColor bar(tint);
        // A bar of 40, 40, 40 gives 72, 50, 41: for red, 34 from the bar plus 38.25 from the
        // accent, cut to a whole number.
        const QColor expected(int(bar.red() * 0.85 + accent.red() * 0.15), int(bar.green() * 0.85 + accent.green() * 0.15),
                              int(bar.blue() * 0.85 + accent.blue() * 0.15));
        // Scanning from the right, the first match is the handle's right edge, and the returned
        // point lies 20 pixels further in. Stopping at the middle keeps a similar tint in the left
        // half from being taken.
        for (int x = toolbar.width() - 1; x > toolbar.width() / 2; --x) {
            const QColor c(toolbar.pixel(x, 12));
            // A difference of 3 per channel allows for rounding in the blend.
            if (std::abs(c.red() - expected.red()) <= 3 && std::abs(c.green() - expected.green()) <= 3
                && std::abs(c.blue() - expected.blue()) <= 3)
                return editor.topLeft() + QPoint(x - 20, 26);
        }
        // A null point tells the caller that no handle was found.
        return {};
    }

    // Presses the handle, drags it onto the target and lets go, Alt held over the drop if asked.
    void dragHandleTo(const QPoint& handle, const QPoint& target, bool alt)
    {
        // The first move of 20 by 5 is long enough to start a drag, the pauses give both programs
        // time to react, and the small last move makes sure the target sees motion inside it.
        xdotool(QStringList{"mousemove"} + at(handle) + QStringList{"mousedown", "1", "mousemove"} + at(handle + QPoint(20, 5))
                + QStringList{"sleep", "0.3", "mousemove"} + at(target) + QStringList{"sleep", "0.3", "mousemove"}
                + at(target + QPoint(5, 2)) + QStringList{"sleep", "0.3"});
        // Alt goes down only once the drag is over the target, and it stays down on return: the
        // caller must release it.
        if (alt)
            xdotool({"keydown", "alt", "sleep", "0.3"});
        xdotool({"mouseup", "1"});
    }

    // Members are destroyed in reverse order, so the running program goes before the home it
    // writes to.
    NoPulseServer noSound;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<RunningKivano> kivano;
};

} // namespace

TEST_F(EditorE2E, AnArrowSavedWithControlSRedrawsTheCaptureAndKeepsTheOriginalAndTheDocument)
{
    const QString id = takeCapture();
    const QJsonObject before = item(id);
    const QByteArray unedited = readFile(capturePath(before));
    // An unedited capture must count zero, or the later count above 1000 would not prove that an
    // arrow was drawn.
    ASSERT_EQ(marked(QImage::fromData(unedited)), 0);
    const QRect card = cardFrames().value(0);
    // Moves the pointer off the card so that its hover buttons are not in the picture. The same
    // spot is used again before the second comparison.
    xdotool({"mousemove", "1200", "100"});
    pause(500);
    const QImage cardBefore = grabbed(card);

    const QRect editor = openEditor(card);
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(cardFrames().isEmpty()) << "the stack hides while an editor is open";
    drawArrow(editor);
    saveScreenshot("editor-with-arrow.png");
    xdotool({"key", "ctrl+s"});

    ASSERT_TRUE(waitUntil([&] { return !editorFrame(); })) << "Ctrl+S saves and closes";
    // Compares bytes and not pixels: even an encoding of the same picture that came out
    // differently would fail.
    EXPECT_EQ(readFile(originalPath(id)), unedited) << "the original keeps the old bytes";
    const QJsonObject document = QJsonDocument::fromJson(readFile(documentPath(id))).object();
    ASSERT_EQ(document["annotations"].toArray().size(), 1);
    EXPECT_EQ(document["annotations"][0]["kind"].toString(), "arrow");
    EXPECT_EQ(document["background"]["kind"].toString(), "none");
    const QJsonObject after = item(id);
    EXPECT_EQ(after["revision"].toInt(), before["revision"].toInt() + 1);
    // The edit replaces the picture under its old name; the revision is what tells the two apart.
    EXPECT_EQ(after["fileName"], before["fileName"]);
    const QImage edited = QImageReader(capturePath(after)).read();
    EXPECT_EQ(edited.size(), QSize(2400, 900));
    EXPECT_GT(marked(edited), 1000) << "the arrow is drawn into the capture";

    ASSERT_TRUE(waitUntil([&] { return cardFrames().value(0) == card; })) << "the card comes back";
    xdotool({"mousemove", "1200", "100"});
    // The card has pixels of its own that are not grey, so the check is for more of them than
    // before, not for more than none.
    EXPECT_TRUE(waitUntil([&] { return marked(grabbed(card)) > marked(cardBefore); }))
        << "the card shows the edited picture";
    saveScreenshot("card-after-save.png");
}

TEST_F(EditorE2E, TheHandleDroppedElsewhereDeliversACopyAndClosesTheCardUnlessAltIsHeld)
{
    const DropTarget first(QRect(2235, 100, 160, 300));
    // The target must report that it is ready before a drag can land on it.
    ASSERT_TRUE(first.waitFor("ready"));
    const QString id = takeCapture();
    QRect editor = openEditor(cardFrames().value(0));
    ASSERT_FALSE(editor.isNull());
    drawArrow(editor);
    const QPoint handle = dragHandle(editor);
    ASSERT_FALSE(handle.isNull()) << "the drag handle shows in the toolbar";

    // Pressed and wiggled by two points: nothing is stored and nothing is dragged.
    xdotool(QStringList{"mousemove"} + at(handle) + QStringList{"mousedown", "1", "mousemove"} + at(handle + QPoint(2, 0))
            + QStringList{"mousemove"} + at(handle + QPoint(1, 1)) + QStringList{"mouseup", "1"});
    // Gives a save or drag started by mistake time to leave a trace.
    pause(500);
    EXPECT_FALSE(QFile::exists(originalPath(id)));
    EXPECT_FALSE(QFile::exists(documentPath(id)));
    EXPECT_TRUE(editorTitle().endsWith('*'));

    dragHandleTo(handle, first.centre(), false);
    ASSERT_TRUE(first.waitFor("done")) << kivano->log().toStdString();
    // The target reports an encoded URL, so the expected path is encoded in full before the
    // comparison.
    const QString delivered = QUrl::fromLocalFile(capturePath(item(id))).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(first.lines().contains("actions 1")) << "offered as a copy only: " << first.lines().join(" | ").toStdString();
    // 1 is the value of Qt::CopyAction; a move would be reported as 2.
    EXPECT_TRUE(first.lines().contains("action 1"));
    EXPECT_TRUE(first.lines().contains("url " + delivered)) << first.lines().join(" | ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !editorFrame(); })) << "the editor closes after the drop";
    EXPECT_GT(marked(QImageReader(capturePath(item(id))).read()), 1000) << "the dropped file holds the edit";
    // Dropping stores the edit just as saving does, so the original now exists, which it did not
    // after the short wiggle.
    EXPECT_TRUE(QFile::exists(originalPath(id)));
    EXPECT_TRUE(waitUntil([&] { return !item(id)["isOnStack"].toBool(); })) << "closeAfterUse takes the card away";
    saveScreenshot("after-drop.png");

    // Again with Alt held as the drop lands: the card stays.
    const DropTarget second(QRect(2235, 100, 160, 300));
    ASSERT_TRUE(second.waitFor("ready"));
    pause(1100); // a new second, a new capture name
    const QString other = takeCapture();
    editor = openEditor(cardFrames().value(0));
    ASSERT_FALSE(editor.isNull());
    drawArrow(editor);
    // The handle is looked up again because this is a new editor window, which may stand
    // elsewhere.
    dragHandleTo(dragHandle(editor), second.centre(), true);
    // The outcomes are kept and checked only after Alt has been released; a failing ASSERT before
    // that would leave the key held down on the display.
    const bool dropped = second.waitFor("done");
    const bool closed = waitUntil([&] { return !editorFrame(); });
    xdotool({"keyup", "alt"});
    ASSERT_TRUE(dropped) << kivano->log().toStdString();
    EXPECT_TRUE(second.lines().contains("action 1")) << second.lines().join(" | ").toStdString();
    EXPECT_TRUE(closed);
    // The card is expected to stay, so there is no change to wait for; the pause gives a wrong
    // removal time to happen.
    pause(500);
    EXPECT_TRUE(item(other)["isOnStack"].toBool()) << "Alt keeps the card";
    // Just one card is left, because the first went away with its own drop.
    EXPECT_TRUE(waitUntil([&] { return cardFrames().size() == 1; }));
    saveScreenshot("after-drop-with-alt.png");
}
