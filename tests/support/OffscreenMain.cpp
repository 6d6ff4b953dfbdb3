#include <QApplication>
#include <gtest/gtest.h>

// Unit tests run on Qt's offscreen platform; widgets are real, nothing reaches a display.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
