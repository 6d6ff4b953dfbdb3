/*
 * Puts the view of a pin in a plain window on screen and checks its menu, its wheel handling and
 * its double click. The fixture gives the view two callbacks that count their calls; a test
 * triggers a menu action or sends an event, then reads a counter, the opacity label or the window.
 * Opacity and zoom act on the window around the view, so that is where they are measured.
 */
#include "app/stack/PinView.h"

#include "app/widgets/ClosureMenuItem.h"
#include "support/XSession.h"

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kivano;
using namespace kivano::test;

namespace {

struct PinViewFixture : ::testing::Test {
    PinViewFixture()
    {
        view = new PinView(QUuid::createUuid(), QImage(200, 100, QImage::Format_RGB32),
                           {[this] { ++copies; }, [this] { ++opens; }}, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.setGeometry(100, 100, 300, 150);
        window.show();
    }

    void wheel(QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at = view->rect().center();
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so a test can check the result on its next line
        // without waiting.
        QCoreApplication::sendEvent(view, &event);
    }

    QWidget window;
    PinView* view;
    int copies = 0;
    int opens = 0;
};

} // namespace

TEST_F(PinViewFixture, MenuRowsAndOpacity)
{
    std::unique_ptr<QMenu> menu(view->menu());
    QStringList rows;
    for (QAction* action : menu->actions())
        rows << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(rows, (QStringList{"복사", "기본 앱으로 열기", "-", "투명도 100%", "투명도 75%", "투명도 50%", "투명도 25%", "-",
                                 "닫기"}));
    // Separators count as actions: 0 and 1 are the two commands, 2 is a separator, and 3 to 6 run
    // from 100% to 25%.
    menu->actions().at(6)->trigger();
    EXPECT_NEAR(window.windowOpacity(), 0.25, 0.005);
    EXPECT_EQ(view->opacityLabel()->text(), "25%");
    menu->actions().at(0)->trigger();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(opens, 1);
}

TEST_F(PinViewFixture, WheelChangesOpacityDownToItsFloorAndCtrlWheelZooms)
{
    wheel({0, -120});
    EXPECT_NEAR(window.windowOpacity(), 0.9, 0.005);
    // From 0.9 in steps of 0.1, eight more notches would already pass 0.15; the rest press against
    // the floor.
    for (int i = 0; i < 20; ++i)
        wheel({0, -120});
    EXPECT_NEAR(window.windowOpacity(), 0.15, 0.005) << "scrolling alone stops at 0.15";
    EXPECT_EQ(view->opacityLabel()->text(), "15%");

    const QPoint centre = window.geometry().center();
    wheel({0, 120}, Qt::ControlModifier);
    // One notch up widens the window by a tenth: 300 becomes 330.
    EXPECT_EQ(window.width(), 330);
    EXPECT_NEAR(window.geometry().center().x(), centre.x(), 1);
}

TEST_F(PinViewFixture, DoubleClickOpens)
{
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
    EXPECT_EQ(opens, 1);
}
