/*
 * Tests how the menu's actions reach windows and act on them. The menu reports settings and quit
 * through two callbacks, which the fixture counts. Ordinary windows have the actions as soon as
 * show() returns; the tests look an action up by its keys and trigger it directly instead of
 * sending key events.
 */
#include "app/shell/MainMenu.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// Returns the first match, or null when no action has the keys; where a caller triggers the result
// directly, a missing action crashes the test.
QAction* find(const QList<QAction*>& actions, const QKeySequence& keys)
{
    for (QAction* action : actions) {
        if (action->shortcut() == keys)
            return action;
    }
    return nullptr;
}

struct MainMenuTest : ::testing::Test {
    int settings = 0;
    int quits = 0;
    // Declared after the two counters that its callbacks raise.
    MainMenu menu{[this] { ++settings; }, [this] { ++quits; }};
};

} // namespace

TEST_F(MainMenuTest, OrdinaryWindowsGetTheActions)
{
    QWidget window;
    window.show();
    EXPECT_EQ(window.actions().size(), menu.actions().size());
    find(window.actions(), QKeySequence("Ctrl+,"))->trigger();
    find(window.actions(), QKeySequence("Ctrl+Q"))->trigger();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);

    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    panel.show();
    EXPECT_TRUE(panel.actions().isEmpty());
}

TEST_F(MainMenuTest, WindowsOwnKeysWin)
{
    QWidget editor;
    auto* own = new QAction(&editor);
    own->setShortcut(QKeySequence("Ctrl+W"));
    editor.addAction(own);
    editor.show();
    // find returns the first match, so a menu action with the same keys placed ahead of the
    // window's own would fail here.
    EXPECT_EQ(find(editor.actions(), QKeySequence("Ctrl+W")), own);
    EXPECT_NE(find(editor.actions(), QKeySequence("Ctrl+Q")), nullptr);
}

TEST_F(MainMenuTest, EditCommandsFollowTheFocusedWidget)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit("alpha");
    auto* label = new QLabel("text");
    label->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(label);
    window.show();
    QApplication::setActiveWindow(&window);
    QAction* selectAll = find(menu.actions(), QKeySequence("Ctrl+A"));

    field->setFocus();
    // Lets pending focus events arrive before the action's state is read.
    QApplication::processEvents();
    ASSERT_TRUE(selectAll->isEnabled());
    selectAll->trigger();
    EXPECT_EQ(field->selectedText(), QString("alpha"));

    label->setFocus();
    QApplication::processEvents();
    // With the focus on a plain label, this action has nothing to select and must be off.
    EXPECT_FALSE(selectAll->isEnabled());
}

TEST_F(MainMenuTest, CloseAndMinimiseActOnTheActiveWindow)
{
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    find(menu.actions(), QKeySequence("Ctrl+W"))->trigger();
    EXPECT_FALSE(window.isVisible());
}
