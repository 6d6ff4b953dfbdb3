#include "app/editor/AnnotationCanvas.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::runTool;
using kivano::test::waitUntil;

// Tool keys go by the key's place on the keyboard: with a Russian layout the key where V sits
// types "м" and still picks the select tool, with or without Num Lock, and not with Ctrl.
TEST(AnnotationCanvasX, ToolKeysFollowTheKeyPositionUnderAnotherLayout)
{
    test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    AnnotationCanvas canvas(image, 1, {});
    QList<AnnotationTool> picked;
    canvas.onToolShortcut = [&](AnnotationTool tool) { picked.append(tool); };
    canvas.resize(500, 400);
    canvas.show();
    canvas.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return canvas.isActiveWindow() && canvas.hasFocus(); }));
    ASSERT_EQ(runTool({"setxkbmap", "-layout", "ru"}).exitCode, 0);

    // The tools picked by the keys, once the last of them has picked one: the keys arrive in
    // order, so by then the ones before have had their say.
    const auto press = [&](const QStringList& keys) {
        picked.clear();
        EXPECT_EQ(runTool(QStringList{"xdotool", "key"} + keys).exitCode, 0);
        waitUntil([&] { return !picked.isEmpty(); }, 3000);
        return picked;
    };
    using Tools = QList<AnnotationTool>;
    EXPECT_EQ(press({"Cyrillic_em"}), Tools{AnnotationTool::select});
    EXPECT_EQ(press({"shift+Cyrillic_EM"}), Tools{AnnotationTool::select});
    EXPECT_EQ(press({"Cyrillic_ef"}), Tools{AnnotationTool::arrow}) << "the key where A sits";
    ASSERT_EQ(runTool({"xdotool", "key", "Num_Lock"}).exitCode, 0);
    EXPECT_EQ(press({"Cyrillic_em"}), Tools{AnnotationTool::select}) << "Num Lock on";
    ASSERT_EQ(runTool({"xdotool", "key", "Num_Lock"}).exitCode, 0);
    EXPECT_EQ(press({"ctrl+Cyrillic_em", "Cyrillic_ef"}), Tools{AnnotationTool::arrow}) << "Ctrl with the key picks nothing";
}
