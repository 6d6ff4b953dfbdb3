/*
 * Checks the settings window as a whole: its size, its sidebar, what survives a close and what
 * happens when it becomes active. The sidebar, the model's section and the page on view have to
 * change together, so tests move one and compare the others. The last test rebuilds the controller
 * for each language and measures every section for layout faults.
 */
#include "SettingsFixture.h"

#include "app/settings/SettingsForm.h"
#include "support/Language.h"
#include "support/LayoutFaults.h"

#include <QApplication>
#include <QTest>

using namespace kivano;
using namespace kivano::test;

namespace {

class SettingsWindow : public SettingsFixture {};

} // namespace

TEST_F(SettingsWindow, OneWindowKeptAcrossCloses)
{
    QWidget* window = controller->window();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Kivano 설정"));
    EXPECT_EQ(window->size(), QSize(760, 560));
    EXPECT_EQ(window->minimumSize(), QSize(680, 460));
    EXPECT_GE(view().sidebar()->width(), 190);

    controller->show();
    EXPECT_EQ(model().section(), SettingsSection::general) << "the first open shows the general section";
    EXPECT_EQ(view().currentPage(), view().page(SettingsSection::general));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->focusWidget(), view().sidebar());

    controller->show(SettingsSection::recording);
    EXPECT_EQ(view().currentPage(), view().page(SettingsSection::recording));
    // Closing only hides the window. The pointer taken at the start is compared again later and
    // must still be the controller's window.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(defaults->dataFor("NSWindow Frame KivanoSettingsWindow")) << "the frame is kept";

    controller->show();
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(view().currentPage(), view().page(SettingsSection::recording)) << "no section keeps the last one";
}

TEST_F(SettingsWindow, SidebarFollowsTheArrowKeys)
{
    controller->show();
    QListWidget* sidebar = view().sidebar();
    QTest::keyClick(sidebar, Qt::Key_Down);
    EXPECT_EQ(model().section(), SettingsSection::stack);
    EXPECT_EQ(view().currentPage(), view().page(SettingsSection::stack));
    // Down and Up cancel out by way of the capture section, so the section is stack again.
    QTest::keyClick(sidebar, Qt::Key_Down);
    QTest::keyClick(sidebar, Qt::Key_Up);
    EXPECT_EQ(model().section(), SettingsSection::stack);

    // Row -1 is how Qt says that no item is current. The model then holds no section, but some
    // page still has to be on view.
    sidebar->setCurrentRow(-1);
    EXPECT_EQ(model().section(), std::nullopt);
    EXPECT_EQ(view().currentPage(), view().page(SettingsSection::general)) << "no selection shows the general form";
}

TEST_F(SettingsWindow, SectionTitlesInSidebarOrder)
{
    QStringList titles;
    for (int i = 0; i < view().sidebar()->count(); ++i)
        titles << view().sidebar()->item(i)->text();
    // The order matters as well as the titles: the arrow-key tests count on stack being one row
    // below general.
    EXPECT_EQ(titles, (QStringList{"일반", "스택·기록", "캡처", "녹화", "단축키"}));
}

TEST_F(SettingsWindow, KeyboardAloneMovesTheStackToTheLeft)
{
    controller->show();
    QWidget* window = controller->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(QApplication::focusWidget(), view().sidebar());
    // The focus widget is looked up before each key because Tab moves it from the sidebar to the
    // first field of the page, where Down picks the left edge.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(defaults->stringFor("stackEdge"), "left");
}

TEST_F(SettingsWindow, BecomingActiveReadsEverythingAgain)
{
    controller->show(SettingsSection::stack);
    QWidget* window = controller->window();
    QWidget other;
    // The other window has to be active first; otherwise activating the settings window later
    // would be no change and would not cause a new reading.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    auto* days = static_cast<QComboBox*>(fieldFor(*view().page(SettingsSection::stack), QString::fromUtf8("닫은 항목 보관 기간")));
    ASSERT_TRUE(days);
    defaults->set("historyDays", 30); // changed behind the program's back, no notice posted
    EXPECT_NE(days->currentText(), "30일");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(days->currentText(), "30일");
}

// No label is cut (the footnotes under the shortcut list run to four lines) and no controls
// overlap, in either language, at the window's first size and at its smallest.
TEST_F(SettingsWindow, NoSectionCutsALabelOrOverlapsControlsInEitherLanguage)
{
    for (const bool english : {false, true}) {
        const ShownLanguage language(english);
        // The new controller is made while the language object is alive, so that its texts are
        // built in that language.
        controller = std::make_unique<SettingsWindowController>(environment(), *defaults);
        QWidget* window = controller->window();
        for (const QSize size : {QSize(760, 560), QSize(680, 460)}) {
            window->resize(size);
            for (SettingsSection section : SettingsSections::allCases) {
                controller->show(section);
                // Resizing and switching sections can leave layout events pending; they are
                // handled before anything is measured.
                QCoreApplication::processEvents();
                EXPECT_EQ(layoutFaults(*window), QStringList())
                    << language.name() << " " << size.width() << " section " << int(section);
            }
        }
    }
}
