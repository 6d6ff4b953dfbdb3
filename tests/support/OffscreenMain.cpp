#include "platform/media/InProcessMediaCalls.h"
#include "platform/module/ProgramMedia.h"

#include <QApplication>
#include <gtest/gtest.h>

// Unit tests run on Qt's offscreen platform; widgets are real, nothing reaches a display. What
// they make of the program's own wiring calls the media code linked into them.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static kivano::InProcessMediaCalls media;
    kivano::ProgramMedia::use(media);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
