/*
 * Runs the program on an X session, works it with synthetic mouse and key events, and compares the
 * stored picture pixel for pixel with an expected one. The scrolling tests share
 * captureScrolledPage: a helper page reports its scroll offset in a text file, the program's log
 * tells how many rows were stitched, and the wheel turns again once the two agree. The self-timer
 * test paints a known root picture and expects exactly that back.
 */
#include "RunningKivano.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivano::test;

namespace {

const QString kScrollPage = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/scroll-page/kivano-scroll-page");

// gtest's ASSERT macros return from the function they stand in, so a failure here leaves this
// helper alone: the calling test runs on, marked as failed.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0) << arguments.join(' ').toStdString();
}

// The viewport of the scroll page in root pixels and its scroll offset.
struct PageReport {
    QRect viewport;
    // Stays -1 without a complete report, which keeps a missing file apart from a page at its top,
    // offset 0.
    int offset = -1;
};

// A report of "0 100 800 600 37" gives the viewport QRect(0, 100, 800, 600) and offset 37. An
// absent file or another number of fields gives the default report, so callers can poll while the
// helper is still starting.
PageReport readReport(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> parts = file.readAll().trimmed().split(' ');
    if (parts.size() != 5)
        return {};
    return {QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()), parts[4].toInt()};
}

// The stored image of the capture at `index` of the running copy's index file.
QImage storedCapture(const QString& dataHome, int index)
{
    QFile file(dataHome + "/Kivano/index.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray items = QJsonDocument::fromJson(file.readAll()).array();
    const QString name = items.at(index).toObject().value("fileName").toString();
    // An index past the end leads to an empty name and so to a null image. RGB32 matters because
    // QImages of different formats compare unequal.
    return QImageReader(dataHome + "/Kivano/Captures/" + name).read().convertToFormat(QImage::Format_RGB32);
}

// The width is that of the first image, so the list must not be empty, and a wider part would be
// cut off.
QImage stacked(const QList<QImage>& parts)
{
    int height = 0;
    for (const QImage& part : parts)
        height += part.height();
    QImage image(parts.first().width(), height, QImage::Format_RGB32);
    QPainter painter(&image);
    int y = 0;
    for (const QImage& part : parts) {
        painter.drawImage(0, y, part);
        y += part.height();
    }
    return image;
}

// Adds up the dy values of the whole log so far: "stitch dy=37 " twice gives 74, a total that can
// be compared with the page's scroll offset.
int stitchedRows(const QByteArray& log)
{
    int rows = 0;
    const QRegularExpression strip(QStringLiteral("stitch dy=(\\d+) "));
    for (auto match = strip.globalMatch(QString::fromUtf8(log)); match.hasNext();)
        rows += match.next().captured(1).toInt();
    return rows;
}

// Scrolls the page under the scrolling capture, a notch at a time, each time waiting until the
// capture has stitched the rows it revealed; then Return, and the stored tall image.
void captureScrolledPage(bool sticky)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    const QString report = home.path() + "/page";
    QStringList helper{kScrollPage, report, home.path()};
    if (sticky)
        helper.append("--sticky");
    xSession().spawn(helper);
    ASSERT_TRUE(waitUntil([&] { return readReport(report).offset == 0; }));
    const QRect viewport = readReport(report).viewport;

    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; })) << "the welcome toast has gone";
    ASSERT_TRUE(pressAndWaitForGrab("alt+shift+s")) << kivano.log().toStdString();
    xdotool({"mousemove", QString::number(viewport.left()), QString::number(viewport.top()), "mousedown", "1"});
    xdotool({"mousemove", QString::number(viewport.center().x()), QString::number(viewport.center().y())});
    // QRect::right() is left + width - 1, so the release goes to left + width: a viewport 800 wide
    // from x 100 is dragged from 100 to 900, not 899.
    xdotool({"mousemove", QString::number(viewport.left() + viewport.width()),
             QString::number(viewport.top() + viewport.height()), "mouseup", "1"});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) >= 2; })) << "the outline and the panel";
    xdotool({"mousemove", QString::number(viewport.center().x()), QString::number(viewport.center().y())});
    // Rows scrolled away before the first frame would be absent from the picture, whose expected
    // content starts at row 0.
    ASSERT_TRUE(kivano.waitForLog("scroll capture: first frame")) << kivano.log().toStdString();

    // A notch now and then goes to a window the pointer has just entered without scrolling it:
    // the user turns the wheel again.
    for (int clicks = 0; readReport(report).offset < 14 * 37 && clicks < 30; ++clicks) {
        const int before = readReport(report).offset;
        xdotool({"click", "5"});
        if (!waitUntil([&] { return readReport(report).offset != before; }, 2000))
            continue;
        // Waiting for the stitched total to reach the offset keeps the next notch from moving the
        // page before this one is taken in.
        const int offset = readReport(report).offset;
        ASSERT_TRUE(waitUntil([&] { return stitchedRows(kivano.log()) == offset; }, 10000))
            << offset << "\n" << kivano.log().toStdString();
    }
    // The loop also ends after 30 clicks, so the exact target, 518, is checked here; going past it
    // fails too.
    ASSERT_EQ(readReport(report).offset, 14 * 37);
    xdotool({"key", "Return"});
    ASSERT_TRUE(kivano.waitForLog("captured ", 10000)) << kivano.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 1; }));

    const int offset = readReport(report).offset;
    const QImage body(home.path() + "/body.png");
    // At offset 518 the sticky page should give the header, body rows 0 to 917 and the footer. The
    // plain page gives the offset plus one viewport height: 1118 rows for a viewport 600 high.
    const QImage expected = sticky
        ? stacked({QImage(home.path() + "/header.png"), body.copy(0, 0, body.width(), offset + 400),
                   QImage(home.path() + "/footer.png")})
        : body.copy(0, 0, body.width(), offset + viewport.height()).convertToFormat(QImage::Format_RGB32);
    const QImage stored = storedCapture(home.dataHome(), 0);
    const QString output = outputFolder("ScrollingCaptureOnX");
    stored.save(output + (sticky ? "/sticky-stitched.png" : "/stitched.png"));
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected.convertToFormat(QImage::Format_RGB32)) << "the page rows 0 to the final offset";
    EXPECT_FALSE(kivano.log().contains("stitch lost"));
}

} // namespace

TEST(ScrollingCaptureOnX, StitchesTheScrolledPageIntoOneCard)
{
    captureScrolledPage(false);
}

TEST(ScrollingCaptureOnX, KeepsAFixedHeaderAndFooterOnce)
{
    captureScrolledPage(true);
}

TEST(SelfTimerOnX, ACountdownCaptureShowsTheScreenWithoutTheProgramsWindows)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    const QImage picture = twoMonitorPicture().copy(0, 0, 1920, 1080);
    ASSERT_TRUE(setRootPicture(xSession().display(), picture));
    QDir().mkpath(home.configHome());
    QFile defaults(home.configHome() + "/ai.tamberlin.kivano.json");
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"selfTimerSeconds": 1})");
    defaults.close();

    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; })) << "the welcome toast has gone";
    // This first capture puts a card on the screen, so the timed capture below has a window of the
    // program to leave out.
    xdotool({"key", "ctrl+shift+3"});
    ASSERT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 1; })) << kivano.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) > 0; })) << "a card on the stack";

    ASSERT_TRUE(pressAndWaitForGrab("alt+shift+t")) << kivano.log().toStdString();
    xdotool({"mousemove", "700", "500", "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 2; }, 10000)) << kivano.log().toStdString();
    const QImage stored = storedCapture(home.dataHome(), 1);
    stored.save(outputFolder("SelfTimerOnX") + "/timer-capture.png");
    EXPECT_EQ(stored.size(), picture.size());
    EXPECT_TRUE(stored == picture) << "no card, outline, panel or toast in the capture";
}
