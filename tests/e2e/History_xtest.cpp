/*
 * Drives the capture history of a running program with real key presses and clicks, and judges it
 * by screenshots, window counts and the files left on disk. The store is filled before the program
 * starts, so its launch finds eight captures of one flat colour. That colour lets the grid be
 * located in a screenshot, and the clicks and the final check reuse the positions found there. The
 * batch is sent to the trash twice, first cancelled and then confirmed, and the index and the
 * trash folders are counted after each.
 */
#include "app/store/CaptureStore.h"
#include "e2e/RunningKivano.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

const QColor kShotColour(40, 120, 200);

// Closed captures in the store the program will open, so no card covers the window.
void seedClosedCaptures(const QString& dataHome, int count)
{
    CaptureStore store(dataHome + "/Kivano");
    for (int i = 0; i < count; ++i) {
        const QString path = store.files().capturesDirectory() + QStringLiteral("/seed %1.png").arg(i);
        // The 1600 × 1000 size matters beyond this helper: findGrid derives the drawn height of
        // 120 from its proportions.
        ASSERT_TRUE(writeFile(path, encoded(solidImage({1600, 1000}, kShotColour), "png")));
        const auto item = store.intake().add(path, QStringLiteral("Terminal"));
        ASSERT_TRUE(item);
        store.close(item->id);
    }
}

// Returns -1 while the index cannot be opened, so a missing file is never mistaken for a store
// with no captures. Content that is not a JSON array counts as 0.
int indexedCaptures(const QString& dataHome)
{
    QFile index(dataHome + "/Kivano/index.json");
    if (!index.open(QIODevice::ReadOnly))
        return -1;
    return int(QJsonDocument::fromJson(index.readAll()).array().size());
}

// Where the cells' pictures lie on the screen: the first picture's centre and the distance from
// one row to the next, found in a screenshot (every seeded picture is one flat colour).
struct Grid {
    QPoint first;
    int rowPitch = 0;
    // Four cells to a row, 216 apart. Index 5 is column 1 of row 1, so it lies at `first` plus
    // (216, rowPitch).
    QPoint centre(int index) const { return first + QPoint((index % 4) * 216, (index / 4) * rowPitch); }
};

bool isShotColour(QRgb pixel);

std::optional<Grid> findGrid(const QImage& shot)
{
    // Scanning row by row from the top makes the first hit the top left corner of the first
    // picture.
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (!isShotColour(shot.pixel(x, y)))
                continue;
            // A 1600 × 1000 picture in a 192-point-wide box: 192 × 120.
            const QPoint first(x + 96, y + 60);
            // The picture is 120 high, so starting 130 below its top skips the rest of it, and the
            // next hit is the top of the picture in the second row. With tops at 200 and 370 the
            // pitch is 170.
            for (int below = y + 130; below < shot.height(); ++below) {
                if (isShotColour(shot.pixel(first.x(), below)))
                    return Grid{first, below - y};
            }
            // One row alone gives no pitch. The caller polls, so a half painted grid only means
            // another try.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QImage grab(const QString& name)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(KIVANO_TEST_BINARY_DIR "/tests/screenshots");
    shot.save(QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/screenshots/%1.png").arg(name));
    return shot;
}

bool isShotColour(QRgb pixel)
{
    // Each channel may be off by up to 7, so red passes from 33 to 47.
    return std::abs(qRed(pixel) - kShotColour.red()) < 8 && std::abs(qGreen(pixel) - kShotColour.green()) < 8 &&
           std::abs(qBlue(pixel) - kShotColour.blue()) < 8;
}

void click(QPoint at, const QStringList& held = {}, int button = 1)
{
    // The keys stay down during the click and are released afterwards, otherwise they would also
    // modify the clicks and keys that follow.
    for (const QString& key : held)
        runTool({"xdotool", "keydown", key});
    runTool({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)});
    for (const QString& key : held)
        runTool({"xdotool", "keyup", key});
}

int trashed(const QString& dataHome, const char* folder)
{
    return int(QDir(dataHome + "/Trash/" + folder).entryList(QDir::Files).size());
}

} // namespace

TEST(HistoryOnX, TheHotKeyOpensTheGridAndABatchGoesToTheTrashOnlyWhenConfirmed)
{
    startXApplication({.width = 1440, .height = 900, .windowManager = true});
    TempHome home;
    seedClosedCaptures(home.dataHome(), 8);
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch()) << kivano.log().toStdString();
    // The later checks count windows exactly, one for the grid and two with a menu or question
    // over it, so the count has to start from zero.
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; })) << "the welcome toast has gone";

    ASSERT_EQ(runTool({"xdotool", "key", "alt+shift+h"}).exitCode, 0);
    std::optional<Grid> grid;
    // Every attempt takes a new screenshot and finds the grid anew, so `grid` ends up holding
    // positions from the shot in which all eight cells were painted.
    const auto allPainted = [&] {
        const QImage shot = grab("History-opened");
        grid = findGrid(shot);
        if (!grid)
            return false;
        for (int i = 0; i < 8; ++i) {
            if (!isShotColour(shot.pixel(grid->centre(i))))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(allPainted)) << "every cell of the first screen shows its picture";

    const auto selectThreeAndAskToTrash = [&] {
        click(grid->centre(0));
        // Shift extends the selection from cell 0 to cell 2, and the right click then lands on
        // cell 1, inside the selection.
        click(grid->centre(2), {"shift"});
        click(grid->centre(1), {}, 3);
        EXPECT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 2; })) << "the batch menu\n"
                                                                                   << kivano.log().toStdString();
        runTool({"xdotool", "key", "Up", "Return"}); // its last row: the Trash
        EXPECT_TRUE(waitUntil([&] {
            return visibleWindows(kivano.pid()) == 2 && trashed(home.dataHome(), "files") == 0;
        })) << "the question";
        // The condition never holds, which makes this a plain wait of 300 ms.
        waitUntil([] { return false; }, 300); // drawn
        grab("History-question");
    };
    selectThreeAndAskToTrash();
    runTool({"xdotool", "key", "Escape"}); // "취소"
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 1; }));
    EXPECT_EQ(indexedCaptures(home.dataHome()), 8);
    EXPECT_EQ(trashed(home.dataHome(), "files"), 0);

    selectThreeAndAskToTrash();
    runTool({"xdotool", "key", "Return"}); // "휴지통으로 이동"
    // The index is polled because the move happens after the key press. Eight less the three
    // selected leaves 5.
    EXPECT_TRUE(waitUntil([&] { return indexedCaptures(home.dataHome()) == 5; })) << kivano.log().toStdString();
    EXPECT_EQ(trashed(home.dataHome(), "files"), 3);
    EXPECT_EQ(trashed(home.dataHome(), "info"), 3);
    EXPECT_TRUE(waitUntil([&] {
        if (visibleWindows(kivano.pid()) != 1)
            return false;
        const QImage shot = grab("History-after");
        // Five captures fill indices 0 to 4, so cell 4, the first of the second row, is still
        // painted while 5 and 7 show the background.
        return isShotColour(shot.pixel(grid->centre(4))) && !isShotColour(shot.pixel(grid->centre(5))) &&
               !isShotColour(shot.pixel(grid->centre(7)));
    })) << "the grid is three shorter";
}
