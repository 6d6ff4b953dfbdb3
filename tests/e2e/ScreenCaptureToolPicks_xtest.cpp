#include "support/ImageFiles.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QImageReader>
#include <QPainterPath>
#include <QProcess>
#include <gtest/gtest.h>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

using namespace kivano;
using namespace kivano::test;

namespace {

QStringList at(QPoint point)
{
    return {QString::number(point.x()), QString::number(point.y())};
}

// Pointer actions through XTEST, one xdotool command line; false when it failed.
bool pointer(const QStringList& actions)
{
    return runTool(QStringList{"xdotool"} + actions).exitCode == 0;
}

// Starts the tool with `arguments` (the target path last); false when its picker never came up.
bool startPicker(QProcess& tool, const QStringList& arguments)
{
    tool.start(QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano-screencapture"), arguments);
    return waitUntil(keyboardIsGrabbed);
}

QImage shotAt(const QString& path)
{
    return QImageReader(path).read().convertToFormat(QImage::Format_ARGB32);
}

// The window manager's frame around a client, and where it lies on the root.
struct Frame {
    xcb_window_t window = XCB_WINDOW_NONE;
    QRect geometry;
};

Frame frameOf(xcb_connection_t* c, xcb_window_t window)
{
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return {};
        const bool topLevel = tree->parent == tree->root;
        const xcb_window_t root = tree->root;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (topLevel) {
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
            xcb_translate_coordinates_reply_t* origin =
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
            Frame frame;
            if (geometry && origin)
                frame = {window, QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)};
            free(geometry);
            free(origin);
            return frame;
        }
        window = parent;
    }
}

// Rounds the corners of the frame the window manager put the picture window in, as window
// managers that draw rounded title bars do; the frame's rectangle on the root.
std::optional<QRect> roundFrameCorners(int radius)
{
    const QByteArray id =
        runTool({"xdotool", "search", "--onlyvisible", "--name", "picture-window"}).output.split('\n').first().trimmed();
    if (id.isEmpty())
        return std::nullopt;
    xcb_connection_t* c = xcb_connect(xSession().display().toLocal8Bit().constData(), nullptr);
    const Frame frame = frameOf(c, id.toUInt());
    std::optional<QRect> rounded;
    if (frame.window != XCB_WINDOW_NONE && frame.window != id.toUInt()) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPointF(), frame.geometry.size()), radius, radius);
        std::vector<xcb_rectangle_t> rectangles;
        for (const QRect& r : QRegion(outline.toFillPolygon().toPolygon()))
            rectangles.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, frame.window, 0, 0,
                             uint32_t(rectangles.size()), rectangles.data());
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        rounded = frame.geometry;
    }
    xcb_disconnect(c);
    return rounded;
}

} // namespace

// A drag belongs to the monitor where it began, wherever the pointer ends: one begun on the
// second monitor and ended left of it, on the first, keeps to the second.
TEST(ScreenCaptureToolPicks, AnAreaKeepsToTheMonitorWhereTheDragBegan)
{
    startXApplication({.monitors = 2});
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture()));
    const struct {
        const char* name;
        QPoint from;
        QPoint to;
        QRect expected;
    } drags[] = {
        {"begun on the second, ended on the first", {2100, 300}, {1800, 600}, QRect(QPoint(1920, 300), QPoint(2099, 599))},
        {"begun on the first, ended on the second", {1800, 600}, {2100, 300}, QRect(QPoint(1800, 300), QPoint(1919, 599))},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        TempHome home;
        const QString target = home.path() + QStringLiteral("/shot.png");
        ASSERT_TRUE(pointer(QStringList{"mousemove"} + at(drag.from)));
        QProcess tool;
        ASSERT_TRUE(startPicker(tool, {"-x", "-i", target})) << "the picker is up";
        ASSERT_TRUE(pointer(QStringList{"mousedown", "1", "mousemove"} + at((drag.from + drag.to) / 2)));
        ASSERT_TRUE(pointer(QStringList{"mousemove"} + at(drag.to) + QStringList{"mouseup", "1"}));
        ASSERT_TRUE(tool.waitForFinished(15000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QImage shot = shotAt(target).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), drag.expected.size());
        EXPECT_TRUE(shot == twoMonitorPicture().copy(drag.expected)) << "the pixels of that area";
    }
}

// A window whose frame the window manager rounds is shot with its corners left transparent.
TEST(ScreenCaptureToolPicks, AShapedFrameKeepsItsCornersTransparent)
{
    startXApplication({.width = 1920, .windowManager = true});
    ASSERT_TRUE(setRootPicture(xSession().display(), twoMonitorPicture().copy(0, 0, 1920, 1080)));
    TempHome home;
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 90));
    const QString file = home.path() + QStringLiteral("/window.png");
    ASSERT_TRUE(picture.save(file));
    xSession().spawn({QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/picture-window/kivano-test-picture-window"),
                      file, "500", "300"});
    constexpr int radius = 24;
    std::optional<QRect> frame;
    ASSERT_TRUE(waitUntil([&] { return (frame = roundFrameCorners(radius)).has_value(); })) << "the window is framed";
    const QString target = home.path() + QStringLiteral("/shot.png");
    ASSERT_TRUE(pointer(QStringList{"mousemove"} + at(frame->center())));
    QProcess tool;
    ASSERT_TRUE(startPicker(tool, {"-x", "-i", "-W", target})) << "the picker is up";
    ASSERT_TRUE(pointer({"click", "1"}));
    ASSERT_TRUE(tool.waitForFinished(15000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const QImage shot = shotAt(target);
    const int margin = (shot.width() - frame->width()) / 2;
    ASSERT_GT(margin, 0);
    ASSERT_EQ(shot.height() - frame->height(), 2 * margin);
    const QRect inShot(QPoint(margin, margin), frame->size());
    const QPoint corners[] = {inShot.topLeft(), inShot.topRight(), inShot.bottomLeft(), inShot.bottomRight()};
    for (const QPoint corner : corners) {
        // The very corner lies outside the rounding, a point on the diagonal well inside it.
        const QPoint inward((corner.x() == inShot.left() ? 1 : -1), (corner.y() == inShot.top() ? 1 : -1));
        EXPECT_LT(qAlpha(shot.pixel(corner + inward)), 128) << corner.x() << "," << corner.y();
        EXPECT_EQ(qAlpha(shot.pixel(corner + inward * radius)), 255) << corner.x() << "," << corner.y();
    }
}
