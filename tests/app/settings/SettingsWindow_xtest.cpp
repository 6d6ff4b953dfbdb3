/*
 * Checks under a real window manager that the settings window's frame survives quitting with the
 * window open, where two controllers over the same defaults stand for two runs.
 */
#include "SettingsFixture.h"

#include "support/Pointer.h"
#include "support/XSession.h"

#include <QTimer>
#include <QWindow>

using namespace kivano;
using namespace kivano::test;

namespace {

class SettingsWindowX : public SettingsFixture {
protected:
    void SetUp() override
    {
        // The fixture builds widgets, which need the application to exist first.
        startXApplication({.width = 1280, .height = 800, .windowManager = true});
        SettingsFixture::SetUp();
    }
};

} // namespace

TEST_F(SettingsWindowX, TheFrameLeftOpenAtQuitComesBackInTheNextRun)
{
    movePointer({640, 400});
    controller->show();
    QWidget* window = controller->window();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
    // 720 by 520 is neither the window's first size nor its smallest, so a later match cannot come
    // from a default.
    window->setGeometry(120, 80, 720, 520);
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == QRect(120, 80, 720, 520); }));
    const QRect left = window->geometry();
    // The program quits with the window still open.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    // Leaving the event loop makes Qt emit aboutToQuit, while the window itself gets no close
    // event.
    qApp->exec();

    controller = std::make_unique<SettingsWindowController>(environment(), *defaults);
    controller->show();
    EXPECT_TRUE(waitUntil([&] { return controller->window()->geometry() == left; }))
        << controller->window()->geometry().x() << "," << controller->window()->geometry().y() << " "
        << controller->window()->width() << "x" << controller->window()->height();
}
