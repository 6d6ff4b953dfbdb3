#include <QApplication>
#include <gtest/gtest.h>

#ifdef KIVANO_TEST_PROGRAM_OBJECTS
#include "app/services/BusyState.h"
#include "app/shell/ProgramObjects.h"
#include "platform/media/InProcessMediaCalls.h"
#endif

// Unit tests run on Qt's offscreen platform; widgets are real, nothing reaches a display. What
// they make of the program's own objects calls the media code linked into them and asks a busy
// state of its own.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KIVANO_TEST_PROGRAM_OBJECTS
    static kivano::InProcessMediaCalls media;
    static kivano::BusyState busy;
    kivano::ProgramObjects::makeFrom({media, busy});
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
