#include "app/history/HistoryCell.h"
#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryWindowController.h"
#include "app/services/FocusRestorer.h"
#include "app/shell/MainMenu.h"
#include "app/stack/FloatingPanel.h"
#include "app/store/CaptureStore.h"
#include "app/widgets/DropHighlight.h"
#include "platform/workspace/AppActivation.h"

#include "support/DragSourceWindow.h"
#include "support/ImageFiles.h"
#include "support/Language.h"
#include "support/Pointer.h"
#include "support/TempHome.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QAbstractButton>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

using namespace kivano;
using namespace kivano::test;

TEST(HistoryWindowX, ShowComesUpActiveOnThePointersScreenAndStaysPutWhileShown)
{
    startXApplication({.monitors = 2, .windowManager = true});
    TempHome home; // the window opens the program's store and defaults
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    X11Probe probe;
    const QRect right(1920, 0, 1920, 1080);
    HistoryWindowController history;
    QWidget* window = history.window();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Kivano 기록"));

    movePointer({2500, 500});
    history.show();
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() == uint32_t(window->winId()); }));
    ASSERT_TRUE(waitUntil([&] { return right.contains(window->frameGeometry()); }))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();

    movePointer({300, 300}); // shown windows are not moved
    history.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(right.contains(window->frameGeometry()));

    window->hide();
    history.show();
    EXPECT_TRUE(waitUntil([&] { return QRect(0, 0, 1920, 1080).contains(window->frameGeometry()); }));
}

// With no frame kept from an earlier run, the window comes up in the middle of the screen the
// pointer is on, and the stack's cards in that corner stay in front of it.
TEST(HistoryWindowX, AtItsFirstOpeningTheWindowIsCentredOnThePointersScreenUnderTheCards)
{
    startXApplication({.monitors = 2, .windowManager = true});
    TempHome home; // the window opens the program's store and defaults
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    X11Probe probe;
    // The first screen, where a window not yet placed already lies (at the origin).
    QScreen* first = QGuiApplication::screenAt({500, 500});
    ASSERT_TRUE(first);
    const QRect area = first->availableGeometry();
    // A card where the window's lower right corner will come.
    FloatingPanel card(new QWidget, 12);
    card.setGeometry(area.center().x() + 300, area.center().y() + 200, 200, 150);
    card.orderFront();
    ASSERT_TRUE(waitUntil([&] { return probe.isMapped(uint32_t(card.winId())); }));
    // Another application's window in the middle: left to itself, the window manager would
    // place the new window clear of it.
    movePointer({500, 500});
    ForeignWindow other(QRect(area.center().x() - 200, area.center().y() - 150, 400, 300));
    ASSERT_TRUE(other.activate(probe));
    HistoryWindowController history;
    QWidget* window = history.window();

    history.show();
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() == uint32_t(window->winId()); }));
    QRect frame;
    QSize margins;
    const auto centred = [&] {
        frame = probe.frame(uint32_t(window->winId()));
        margins = frame.size() - window->size();
        const int left = frame.left() - area.left();
        const int rightGap = area.right() - frame.right();
        const int top = frame.top() - area.top();
        const int bottom = area.bottom() - frame.bottom();
        // Placed before the window manager framed it: off the middle by its frame at most.
        return !margins.isEmpty() && std::abs(left - rightGap) <= margins.width() + 1
            && std::abs(top - bottom) <= margins.height() + 1;
    };
    EXPECT_TRUE(waitUntil(centred, 5000)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height() << " on " << area.x() << "," << area.y() << " "
                                           << area.width() << "x" << area.height();
    ASSERT_TRUE(frame.intersects(card.geometry()));
    EXPECT_TRUE(waitUntil([&] { return probe.isAbove(uint32_t(card.winId()), uint32_t(window->winId())); }, 5000))
        << "the card stays in front of the window";
}

// The window's own close button tells the key; the key does what it says.
TEST(HistoryWindowX, CtrlWClosesTheWindow)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home;
    MainMenu menu([] {}, [] {});
    HistoryWindowController history;
    X11Probe probe;
    movePointer({640, 400});
    history.show();
    QWidget* window = history.window();
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() == uint32_t(window->winId()) && window->isActiveWindow(); }));

    ASSERT_EQ(runServing({"xdotool", "key", "ctrl+w"}).exitCode, 0);

    EXPECT_TRUE(waitUntil([&] { return !window->isVisible() && !probe.isMapped(uint32_t(window->winId())); }, 5000));
}

namespace {

// The first and the last of the columns of `shot` (a picture of the bar) in which anything is
// drawn over the bar's background between rows `top` and `bottom`; none when nothing is drawn.
std::optional<std::pair<int, int>> inkColumns(const QImage& shot, int top, int bottom)
{
    const QRgb background = shot.pixel(0, 1);
    std::optional<std::pair<int, int>> ink;
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(background)) > 40) {
                ink = std::pair(ink ? ink->first : x, x);
                break;
            }
        }
    }
    return ink;
}

// The rows of `shot` in which anything is drawn, as the first and the last of them.
std::optional<std::pair<int, int>> inkRows(const QImage& shot)
{
    const QRgb background = shot.pixel(0, 1);
    std::optional<std::pair<int, int>> ink;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(background)) > 40) {
                ink = std::pair(ink ? ink->first : y, y);
                break;
            }
        }
    }
    return ink;
}

// The ink of the caption painted in `shot`, one column span per line: one line, or two when the
// ink stands higher than one line of `metrics`.
QList<std::pair<int, int>> captionLines(const QImage& shot, const QFontMetrics& metrics)
{
    const auto rows = inkRows(shot);
    if (!rows)
        return {};
    QList<std::pair<int, int>> lines;
    const int middle = rows->second - rows->first + 1 > metrics.lineSpacing() + 2 ? (rows->first + rows->second + 1) / 2
                                                                                   : rows->second + 1;
    for (const auto& [top, bottom] : {std::pair(rows->first, middle), std::pair(middle, rows->second + 1)}) {
        if (const auto ink = inkColumns(shot, top, bottom))
            lines << *ink;
    }
    return lines;
}

} // namespace

// The retention caption between the filter and the buttons is drawn whole, in both languages,
// at the window's first width and at a wide one: read from the screen, not from the label. Where
// one line has no room it takes two, each against the buttons.
TEST(HistoryWindowX, TheRetentionCaptionIsPaintedWholeBesideTheButtons)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    TempHome home;
    movePointer({800, 450});
    for (const bool english : {false, true}) {
        ShownLanguage language(english);
        HistoryWindowController history;
        history.show();
        QWidget* window = history.window();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
        QWidget* segments = nullptr;
        QAbstractButton* closeAll = nullptr;
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->accessibleName() == QStringLiteral("보기") || child->accessibleName() == "View")
                segments = child;
            if (auto* button = qobject_cast<QAbstractButton*>(child);
                button && (button->text() == QString::fromUtf8("스택 모두 닫기") || button->text() == "Close All on Stack"))
                closeAll = button;
        }
        ASSERT_TRUE(segments && closeAll) << language.name();
        const QString caption = history.view().retentionText();
        ASSERT_EQ(caption, english ? QStringLiteral("Closed items are kept for 7 days") : QString::fromUtf8("닫은 항목은 7일 보관"));
        const QFontMetrics metrics = window->findChild<QLabel*>(QStringLiteral("retentionCaption"))->fontMetrics();
        const int textWidth = metrics.horizontalAdvance(caption);
        for (const int width : {880, 1400}) {
            window->resize(width, 600);
            QList<std::pair<int, int>> lines;
            const auto painted = [&] {
                if (window->width() != width)
                    return false;
                const QPoint origin = segments->mapToGlobal(QPoint(segments->width(), 0));
                const int gap = closeAll->mapToGlobal(QPoint()).x() - origin.x();
                const QImage shot = window->screen()->grabWindow(0, origin.x(), origin.y(), gap, segments->height()).toImage();
                lines = captionLines(shot, metrics);
                // Each line against the buttons: 10 apart, less the blank after its last letter;
                // together as wide as the whole text, less a blank between lines and a pixel or two
                // of each line's edges.
                int inked = metrics.horizontalAdvance(QLatin1Char(' ')) * int(lines.size() - 1);
                for (const auto& [from, to] : lines) {
                    if (gap - to > 10 + 4)
                        return false;
                    inked += to - from + 1;
                }
                return !lines.isEmpty() && inked >= textWidth - 3 * int(lines.size());
            };
            EXPECT_TRUE(waitUntil(painted, 5000)) << language.name() << " at " << width << ": " << [&] {
                QStringList spans;
                for (const auto& [from, to] : lines)
                    spans << QString("%1 to %2").arg(from).arg(to);
                return QString("%1 of %2").arg(spans.isEmpty() ? QString("nothing") : spans.join(", ")).arg(textWidth);
            }().toStdString();
        }
        window->close();
    }
}

TEST(HistoryWindowX, ClosingHandsTheFocusBackToTheApplicationItWasOpenedFrom)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home; // the window opens the program's store and defaults
    const auto frontPid = [] {
        const auto front = AppActivation::system().frontmostApp();
        return front ? front->pid : -1;
    };
    const QString clientPath = KIVANO_TEST_BINARY_DIR "/tests/helpers/focus-client/kivano-focus-client";
    const pid_t bystander = xSession().spawn({clientPath});
    ASSERT_TRUE(waitUntil([&] { return frontPid() == bystander; }));
    const RunningApp bystanderApp = *AppActivation::system().frontmostApp();
    const pid_t client = xSession().spawn({clientPath});
    ASSERT_TRUE(waitUntil([&] { return frontPid() == client; }));
    FocusRestorer::shared().startTrackingOtherApps();
    HistoryWindowController history;

    history.show();
    ASSERT_TRUE(waitUntil([&] { return frontPid() == QCoreApplication::applicationPid(); }));
    // The bystander comes between, so the window manager's own choice on closing would be it.
    ASSERT_TRUE(AppActivation::system().activate(bystanderApp));
    ASSERT_TRUE(waitUntil([&] { return frontPid() == bystander; }));
    history.show();
    ASSERT_TRUE(waitUntil([&] { return frontPid() == QCoreApplication::applicationPid(); }));
    history.window()->close();

    EXPECT_TRUE(waitUntil([&] { return frontPid() == client; }));
    EXPECT_FALSE(history.window()->isVisible());
}

// The user turns to another application while the history window is still coming up: nothing of
// the window's showing may take the focus back once the map has reached the program.
TEST(HistoryWindowX, AWindowJustShownDoesNotTakeTheFocusBackFromTheApplicationTurnedTo)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home; // the window opens the program's store and defaults
    X11Probe probe;
    ForeignWindow other;
    ASSERT_TRUE(other.activate(probe));
    HistoryWindowController history;

    // Waits without handling the program's events: the window manager acts, the program has
    // not heard of it yet.
    const auto becomesActive = [&](uint32_t window) {
        QElapsedTimer clock;
        clock.start();
        while (probe.activeWindow() != window && clock.elapsed() < 15000)
            QThread::msleep(5);
        return probe.activeWindow() == window;
    };
    history.show();
    ASSERT_TRUE(becomesActive(uint32_t(history.window()->winId())));
    ASSERT_TRUE(AppActivation::system().activate(RunningApp{other.id(), 0}));
    ASSERT_TRUE(becomesActive(other.id()));

    waitUntil([] { return false; }, 1000); // the map and whatever it sets off are handled
    EXPECT_EQ(probe.activeWindow(), other.id());
}

TEST(HistoryWindowX, TheFrameLeftAtClosingOrAtQuitComesBackInTheNextRun)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home;
    movePointer({640, 400});
    const struct {
        const char* name;
        QRect frame;
        std::function<void(QWidget*)> leave;
    } cases[] = {
        {"closed", {100, 120, 700, 500}, [](QWidget* window) { window->close(); }},
        // The program quits with the window still open.
        {"open at quit", {150, 90, 720, 480},
         [](QWidget*) {
             QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
             qApp->exec();
         }},
    };
    for (const auto& c : cases) {
        {
            HistoryWindowController history;
            history.show();
            QWidget* window = history.window();
            ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
            window->setGeometry(c.frame);
            ASSERT_TRUE(waitUntil([&] { return window->geometry() == c.frame; })) << c.name;
            c.leave(window);
        }
        HistoryWindowController next;
        next.show();
        EXPECT_TRUE(waitUntil([&] { return next.window()->geometry() == c.frame; }))
            << c.name << ": " << next.window()->geometry().x() << "," << next.window()->geometry().y() << " "
            << next.window()->width() << "x" << next.window()->height();
    }
}

namespace {

// The history window shown over one capture, with a watch noting whether its drop border ever
// showed and whether a drag ever started from its grid.
struct ShownHistory {
    HistoryWindowController history;
    CaptureItem shot;
    bool highlighted = false;
    bool draggedOut = false;
    X11Probe probe;
    QTimer watch;

    ShownHistory()
    {
        CaptureStore& store = CaptureStore::shared();
        const QString path = store.files().capturesDirectory() + QStringLiteral("/shot.png");
        writeFile(path, encoded(solidImage({320, 200}, QColor(40, 90, 200)), "png"));
        shot = store.intake().add(path, QStringLiteral("Terminal")).value_or(CaptureItem{});
        QObject::connect(&watch, &QTimer::timeout, [this] {
            highlighted = highlighted || history.dropHighlight().isVisible();
            draggedOut = draggedOut || probe.selectionOwner("XdndSelection") != 0;
        });
        watch.start(10);
        movePointer({800, 450});
        history.show();
    }
    bool ready() const { return history.window()->isVisible() && history.window()->windowHandle()->isExposed(); }
    HistoryCollectionView& grid() const { return *history.view().grid().view(); }
    QPoint onScreen(QPoint inViewport) const { return grid().viewport()->mapToGlobal(inViewport); }
};

} // namespace

TEST(HistoryWindowX, AnImageDraggedFromAnotherApplicationOntoTheWindowBecomesACapture)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    TempHome home;
    const QTemporaryDir outside;
    const QString picture = outside.filePath("outside.png");
    writeFile(picture, encoded(solidImage({64, 48}, QColor(10, 200, 90)), "png"));
    DragSourceWindow source("file", picture, QRect(20, 100, 300, 200));
    ShownHistory shown;
    ASSERT_TRUE(source.waitFor("ready"));
    ASSERT_TRUE(waitUntil([&] { return shown.ready(); }));
    ASSERT_FALSE(shown.history.window()->frameGeometry().intersects(QRect(20, 100, 300, 200)));

    // Over the grid, where the cells are.
    ASSERT_TRUE(dragWithPointer(source.centre(), shown.onScreen(shown.grid().itemRect(0).center())));

    ASSERT_TRUE(source.waitFor("done"));
    CaptureStore& store = CaptureStore::shared();
    ASSERT_TRUE(waitUntil([&] { return store.items().size() == 2; }));
    const CaptureItem added = store.items().last();
    EXPECT_EQ(added.fileName, QString("outside.png"));
    EXPECT_EQ(added.sourceApp, QString::fromUtf8("파일"));
    EXPECT_TRUE(added.isOnStack);
    EXPECT_TRUE(shown.highlighted);
    EXPECT_FALSE(shown.history.dropHighlight().isVisible());
    EXPECT_TRUE(waitUntil([&] { return shown.history.view().grid().itemAt(0).id == added.id; }));
}

TEST(HistoryWindowX, ACellDraggedOntoItsOwnWindowIsNotTaken)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    TempHome home;
    ShownHistory shown;
    ASSERT_TRUE(waitUntil([&] { return shown.ready(); }));
    ASSERT_TRUE(waitUntil([&] { return shown.grid().cell(0) != nullptr; }));

    // From the only cell to the empty grid below it.
    const QRect cell = shown.grid().itemRect(0);
    ASSERT_TRUE(dragWithPointer(shown.onScreen(cell.center()), shown.onScreen(cell.bottomRight() + QPoint(300, 150))));

    waitUntil([] { return false; }, 1000); // the drag and whatever follows it are handled
    EXPECT_TRUE(shown.draggedOut);
    EXPECT_FALSE(shown.highlighted);
    EXPECT_EQ(CaptureStore::shared().items().size(), 1);
}

// However the pointer goes, a cell it left drops its hover toolbar.
TEST(HistoryWindowX, ACellDropsItsToolbarOnceThePointerHasLeft)
{
    startXApplication({.width = 1600, .height = 900, .windowManager = true});
    TempHome home;
    ShownHistory shown;
    ASSERT_TRUE(waitUntil([&] { return shown.ready(); }));
    ASSERT_TRUE(waitUntil([&] { return shown.grid().cell(0) != nullptr; }));
    HistoryCell* cell = shown.grid().cell(0);
    const QPoint away = shown.history.window()->frameGeometry().bottomRight() + QPoint(100, 100);
    const auto hover = [&] {
        const QPoint middle = cell->mapToGlobal(cell->boxRect().center());
        movePointer(middle + QPoint(-4, -4));
        movePointer(middle);
        return waitUntil([&] { return cell->hovering() && cell->toolbar()->isVisible(); });
    };
    const struct {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"from a toolbar button",
         [&] {
             QWidget* button = cell->toolbar()->findChildren<QWidget*>().value(0, cell->toolbar());
             movePointer(button->mapToGlobal(button->rect().center()));
             movePointer(away);
         }},
        {"after it was dragged out", [&] { ASSERT_TRUE(dragWithPointer(QCursor::pos(), away)); }},
        {"after its menu closed by Esc", [&] { ASSERT_TRUE(leaveThroughContextMenu(away, MenuClosing::escape)); }},
        {"after its menu closed by a click outside", [&] { ASSERT_TRUE(leaveThroughContextMenu(away, MenuClosing::click)); }},
    };
    for (const auto& way : ways) {
        ASSERT_TRUE(hover()) << way.name;
        way.leave();
        EXPECT_TRUE(waitUntil([&] { return !cell->hovering() && !cell->toolbar()->isVisible(); }, 5000)) << way.name;
    }
}
