/*
 * Checks the logic behind the capture history window without opening one: thumbnail sizes and
 * keys, selection, grid layout, cell texts, filters, window placement and the queue of thumbnail
 * decodes. The layout tests share one grid model, in which frames, hit tests and visible rows must
 * agree. In the decode tests, ThumbnailRequests puts jobs into a ThumbnailQueue that it shares
 * with the test; the test plays the worker by taking a job and then reporting it finished.
 */
#include "core/history/HistoryCellText.h"
#include "core/history/HistoryFilter.h"
#include "core/history/HistoryLayout.h"
#include "core/history/HistorySelection.h"
#include "core/history/HistoryThumbnailSize.h"
#include "core/history/RelativeDate.h"
#include "core/history/ThumbnailRequests.h"
#include "core/foundation/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

// The id is new on each call, so two records differ even when their other fields are the same.
CaptureItem record(const char* fileName, bool onStack = false, qint64 width = 1920, qint64 height = 1080)
{
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.fileName = QString::fromUtf8(fileName);
    item.isOnStack = onStack;
    item.pixelWidth = width;
    item.pixelHeight = height;
    return item;
}

// Decodes as UTF-8, which the Korean texts and signs such as × and · need.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The capture is fitted into the box, multiplied by the screen scale, rounded up to a whole pixel
// and capped at the capture's own longest side. At scale 1.5, 2880 x 1800 fits as 204.8 points
// wide, which makes 307.2 and so 308. A width or height of zero or less counts as unknown and
// gives the box's longest side times the scale, 304 x 2 = 608.
TEST(HistoryThumbnailSize, MaxPixelSize)
{
    const QSizeF box(304, 128);
    const struct {
        qint64 width, height;
        QSizeF box;
        double scale;
        int expected;
    } cases[] = {
        {2880, 1800, box, 2, 410},         // fit 128/1800: 288 × 1.4222… = 409.6 → 410
        {100, 50, box, 2, 100},            // fitted 512, never above the capture itself
        {0, 600, box, 2, 608},             // no size: the box's longest side
        {0, 600, box, 1, 304},
        {-5, 600, box, 2, 608},
        {1000, 1000, {100, 100}, 2, 200},  // exactly whole: not one more
        {2880, 1800, box, 1.5, 308},       // fractional scales are common on Linux
        {4000000000LL, 1, box, 2, 608},    // absurd sizes stay in range
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryThumbnailSize::maxPixelSize(c.width, c.height, c.box, c.scale), c.expected)
            << c.width << "x" << c.height << " @" << c.scale;
}

TEST(HistoryThumbnailSize, KeyTellsEveryDifferentDecodeApart)
{
    CaptureItem item = record("a.png", false, 2880, 1800);
    // A fixed id lets the whole key be compared. The key has it in capitals and without braces,
    // followed by the revision and the decode size.
    item.id = QUuid::fromString(u("{5a1b0c2d-0000-4000-8000-00000000abcd}"));
    item.revision = 3;
    const int size = HistoryThumbnailSize::maxPixelSize(2880, 1800, HistoryThumbnailSize::kBox, 2);
    EXPECT_EQ(HistoryThumbnailSize::key(item, size), u("5A1B0C2D-0000-4000-8000-00000000ABCD-3@410"));
    // A missing revision is written as 0, so a record without one and a record at revision 0 share
    // a key.
    item.revision.reset();
    EXPECT_EQ(HistoryThumbnailSize::key(item, size), u("5A1B0C2D-0000-4000-8000-00000000ABCD-0@410"));
    // Scale 1.0 and 1.5 decode at different sizes and must not answer for each other.
    const int at1 = HistoryThumbnailSize::maxPixelSize(2880, 1800, HistoryThumbnailSize::kBox, 1.0);
    const int at15 = HistoryThumbnailSize::maxPixelSize(2880, 1800, HistoryThumbnailSize::kBox, 1.5);
    EXPECT_NE(HistoryThumbnailSize::key(item, at1), HistoryThumbnailSize::key(item, at15));
}

TEST(HistorySelection, DerivedListsKeepGridOrder)
{
    // b is the one on the stack and sits in the middle, so the closed list has to skip over it and
    // still keep a before c.
    const CaptureItem a = record("a.png"), b = record("b.png", true), c = record("c.mp4");
    const HistorySelection selection({a, b, c});
    EXPECT_EQ(selection.ids(), (QList<QUuid>{a.id, b.id, c.id}));
    EXPECT_EQ(selection.onStack(), (QList<CaptureItem>{b}));
    EXPECT_EQ(selection.closed(), (QList<CaptureItem>{a, c}));

    // One capture goes to the trash without a question; two or more ask first.
    const struct {
        QList<CaptureItem> items;
        bool confirms;
    } cases[] = {{{}, false}, {{a}, false}, {{a, b}, true}, {{a, b, c}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(HistorySelection(c.items).needsTrashConfirmation(), c.confirms) << c.items.size();
    // Equality includes the order, so the same captures in another order make a different
    // selection.
    EXPECT_NE(HistorySelection({a, b}), HistorySelection({b, a}));
}

// The inset is 16 on each side and the spacing between columns 16. Two columns need 32 + 2 x 196 +
// 16 = 440, so 439 falls back to one cell of 439 - 32 = 407. At 1100 five columns share 1100 - 32
// - 64 = 1004, or 200.8 each; a sixth would push them below 196.
TEST(HistoryLayout, ColumnsFillTheWidthWithCellsNeverNarrowerThan196)
{
    const struct {
        double width;
        int columns;
        double cellWidth;
    } cases[] = {
        {880, 4, 200},   // (880 − 32 − 48) / 4
        {439, 1, 407},   // below 440: one column
        {440, 2, 196},
        {200, 1, 196},   // too narrow for even one: the cell keeps its least width
        {1100, 5, 200.8},
    };
    for (const auto& c : cases) {
        const HistoryLayout layout{c.width, 160, 10};
        EXPECT_EQ(layout.columns(), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(layout.cellWidth(), c.cellWidth) << c.width;
    }
}

TEST(HistoryLayout, FramesAndHitsAgree)
{
    const HistoryLayout layout{880, 160, 10}; // 4 columns of 200, rows 178 apart
    EXPECT_EQ(layout.rows(), 3);
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 32 + 3 * 160 + 2 * 18);
    // Item 5 is in the second row and second column: one step of 200 + 16 to the right and one of
    // 160 + 18 down.
    EXPECT_EQ(layout.frame(5), QRectF(16 + 216, 16 + 178, 200, 160));
    // A cell owns its left and top edge; the first one ends at x 216 and y 176, so 215.9 and 175.9
    // are still inside. The third row starts at 16 + 2 x 178 = 372 and holds only items 8 and 9,
    // which is why a point in its fourth column, index 11, hits nothing.
    const struct {
        QPointF point;
        int index;
    } cases[] = {
        {{16, 16}, 0},
        {{215.9, 175.9}, 0},
        {{220, 100}, -1},   // in the spacing between columns
        {{100, 180}, -1},   // in the spacing between rows
        {{240, 200}, 5},
        {{242, 382}, 9},
        {{700, 380}, -1},   // where a twelfth item would be
        {{700, 560}, -1},   // after the last item of a short row
        {{8, 8}, -1},       // in the inset
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.indexAt(c.point), c.index) << c.point.x() << "," << c.point.y();
}

TEST(HistoryLayout, VisibleRowsAndPrefetchTwoAheadInTheScrollDirection)
{
    const HistoryLayout layout{880, 160, 400}; // 100 rows, row k spans 16 + 178k … +160
    using Rows = HistoryLayout::Rows;
    // Row 3 starts at 16 + 3 x 178 = 550, above 600, and row 4 at 728, below it.
    EXPECT_EQ(layout.rowsIn(0, 600), (Rows{0, 3}));
    // Row 0 ends at 176 and row 1 starts at 194; touching an edge does not count. A first row
    // greater than the last, as in {1, 0}, stands for no rows.
    EXPECT_EQ(layout.rowsIn(176, 194), (Rows{1, 0})) << "the spacing between two rows meets none";
    EXPECT_EQ(layout.rowsIn(175, 195), (Rows{0, 1}));
    // The prefetch range contains the visible rows and adds two on the side the user scrolls
    // towards. It stops at row 0 and at row 99, the last of 100, and an empty range stays empty
    // instead of growing into rows nobody sees.
    const struct {
        Rows visible;
        bool downward;
        Rows prefetch;
    } cases[] = {
        {{10, 13}, true, {10, 15}},
        {{10, 13}, false, {8, 13}},
        {{0, 3}, false, {0, 3}},
        {{97, 99}, true, {97, 99}},
        {{1, 0}, true, {1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.prefetchRows(c.visible, c.downward), c.prefetch) << c.visible.first << (c.downward ? " down" : " up");
}

// The largest unit that fits is used and the rest dropped: 15 days are 2 weeks, 45 days 1 month,
// 800 days 2 years. A difference of 0 reads as past, a negative one as future.
TEST(HistoryCellText, RelativeDates)
{
    const Date now{800000000};
    using L = RelativeDate::Language;
    const struct {
        double ago;
        L language;
        const char* text;
    } cases[] = {
        {180, L::korean, "3분 전"},
        {180, L::english, "3 min. ago"},
        {59, L::english, "59 sec. ago"},
        {0, L::korean, "0초 전"},
        {3600, L::english, "1 hr. ago"},
        {86400, L::english, "1 day ago"},
        {2 * 86400, L::english, "2 days ago"},
        {2 * 86400, L::korean, "2일 전"},
        {15 * 86400, L::english, "2 wk. ago"},
        {45 * 86400, L::korean, "1개월 전"},
        {800 * 86400, L::english, "2 yr. ago"},
        {-120, L::korean, "2분 후"},
        {-120, L::english, "in 2 min."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativeDate::text(now.addingSeconds(-c.ago), now, c.language), u(c.text)) << c.ago;
    // A date that is not a number must not reach a conversion to an integer; it reads like the
    // present moment.
    EXPECT_EQ(RelativeDate::text(Date{std::nan("")}, now, L::english), u("0 sec. ago"));
}

TEST(HistoryCellText, InfoLinesAndBadges)
{
    const HistoryCellText::Words words{u("텍스트"), u("링크"), u("스택")};
    // The locale is fixed so that the thousands separator does not depend on the machine.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto item = [](const char* name, qint64 w, qint64 h, qint64 scale, std::optional<double> duration) {
        CaptureItem made = record(name, false, w, h);
        made.scale = scale;
        made.duration = duration;
        return made;
    };
    // Sizes are shown in points, pixels divided by the scale with the half dropped: 1441 / 2 =
    // 720.5 shows as 720. A scale of 0 works like 1 and never divides. Text and link captures show
    // their word in place of a size. A null badge means that the badge is not checked for that
    // row.
    const struct {
        CaptureItem item;
        const char* info;
        const char* badge;
    } cases[] = {
        {item("a.png", 2880, 1800, 2, {}), "1,440×900", nullptr},
        {item("a.png", 1441, 901, 2, {}), "720×450", nullptr},
        {item("a.png", 1920, 1080, 0, {}), "1,920×1,080", nullptr},
        {item("a.mp4", 1920, 1080, 1, 75.4), "1:15 · 1,920×1,080", "▶ 1:15"},
        {item("a.gif", 640, 480, 1, {}), "640×480", "GIF "},
        {item("a.txt", 0, 0, 1, {}), "텍스트", nullptr},
        {item("a.webloc", 0, 0, 1, {}), "링크", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryCellText::info(c.item, english, words), u(c.info)) << c.item.fileName.toStdString();
        if (c.badge) {
            EXPECT_EQ(HistoryCellText::durationBadge(c.item), u(c.badge)) << c.item.fileName.toStdString();
        }
    }
}

TEST(HistoryCellText, CaptionAndAccessibility)
{
    CaptureItem item = record("a.png");
    item.createdAt = Date{1000};
    item.sourceApp = u("Firefox");
    const HistoryCellText::Words words{u("텍스트"), u("링크"), u("스택")};
    EXPECT_EQ(HistoryCellText::caption(item, Date{1180}, RelativeDate::Language::korean), u("3분 전 · Firefox"));
    // Without a source app the separator goes too, leaving just the date.
    item.sourceApp.reset();
    EXPECT_EQ(HistoryCellText::caption(item, Date{1180}, RelativeDate::Language::english), u("3 min. ago"));
    EXPECT_EQ(HistoryCellText::accessibilityLabel(u("3분 전"), u("10×10"), true, words), u("3분 전, 10×10, 스택"));
    EXPECT_EQ(HistoryCellText::accessibilityLabel(u("3분 전"), u("10×10"), false, words), u("3분 전, 10×10"));
}

TEST(HistoryFilter, RawValuesAndMatching)
{
    const CaptureItem on = record("a.png", true), off = record("b.png", false);
    // Raw values are matched with their case; an unknown one gives nothing, and the caller picks
    // the fallback.
    EXPECT_EQ(HistoryFilters::fromRawValue(u("closed")), HistoryFilter::closed);
    EXPECT_EQ(HistoryFilters::fromRawValue(u("Closed")), std::nullopt);
    EXPECT_EQ(HistoryFilters::apply(HistoryFilter::all, {on, off}), (QList<CaptureItem>{on, off}));
    EXPECT_EQ(HistoryFilters::apply(HistoryFilter::stack, {on, off}), (QList<CaptureItem>{on}));
    EXPECT_EQ(HistoryFilters::apply(HistoryFilter::closed, {on, off}), (QList<CaptureItem>{off}));
}

// A frame inside the visible area is returned as it is. Another is first cut down to the area's
// size and then centred in it: 800 x 600 gets x (1440 - 800) / 2 = 320 and y 25 + 137.5, rounded
// up to 163.
TEST(WindowPlacement, MovesOnlyWhatDoesNotFitAndCentresIt)
{
    const QRect visible(0, 25, 1440, 875);
    const struct {
        QRect frame;
        QRect placed;
    } cases[] = {
        {{-300, 0, 1000, 900}, {220, 25, 1000, 875}}, // larger than the area: shrunk and centred
        {{100, 100, 800, 600}, {100, 100, 800, 600}}, // inside: unmoved
        {{2000, 100, 800, 600}, {320, 163, 800, 600}}, // on another screen: centred here
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlacement::onVisibleFrame(c.frame, visible), c.placed) << c.frame.x();
}

namespace {

// Leaves out the source size that the queue orders by, so these jobs are ordered by priority and
// arrival alone.
ThumbnailQueue::Job job(const char* key)
{
    return {u(key), u(key) + u(".png"), 410};
}

} // namespace

TEST(ThumbnailRequests, RequestsForOnePictureShareOneDecodeAndFinishInOrder)
{
    ThumbnailQueue queue;
    ThumbnailRequests requests(queue);
    QStringList delivered;
    // The result tells whether a new decode was queued. Later loads of the same key join it and
    // return false, but can still raise its priority.
    EXPECT_TRUE(requests.load(job("a"), ThumbnailRequests::normal, nullptr)); // a prefetch
    EXPECT_FALSE(requests.load(job("a"), ThumbnailRequests::high, [&](const QImage&) { delivered << "first"; }));
    EXPECT_FALSE(requests.load(job("a"), ThumbnailRequests::high, [&](const QImage&) { delivered << "second"; }));
    EXPECT_EQ(queue.size(), 1);
    EXPECT_EQ(requests.priority(u("a")), ThumbnailRequests::high);

    const auto taken = queue.take();
    ASSERT_TRUE(taken);
    // The request stays pending after the job is taken, and finish hands over its callbacks and
    // forgets it. Each callback is called below, so the prefetch's nullptr must not be among them.
    const auto completions = requests.finish(taken->key);
    ASSERT_TRUE(completions);
    for (const auto& completion : *completions)
        completion(QImage());
    EXPECT_EQ(delivered, (QStringList{"first", "second"}));
    EXPECT_FALSE(requests.finish(u("a"))) << "a second result for the same decode is dropped";
}

TEST(ThumbnailRequests, CancellingDropsOnlyUnstartedPrefetches)
{
    ThumbnailQueue queue;
    ThumbnailRequests requests(queue);
    // Three states are set up: "wanted" is raised to high by a waiting cell, "queued" is a plain
    // prefetch, and "started" has the lowest priority. Two takes therefore remove "wanted" and
    // "queued", while "started" is, despite its key, the one left in the queue.
    requests.load(job("queued"), ThumbnailRequests::normal, nullptr);
    requests.load(job("wanted"), ThumbnailRequests::normal, nullptr);
    requests.load(job("wanted"), ThumbnailRequests::high, [](const QImage&) {});
    requests.load(job("started"), ThumbnailRequests::low, nullptr);

    ASSERT_EQ(queue.take()->key, u("wanted"));
    ASSERT_EQ(queue.take()->key, u("queued"));
    // Loading a key that a worker already has joins the running decode; a second job would show up
    // in the last take.
    requests.load(job("queued"), ThumbnailRequests::normal, nullptr);
    requests.cancelPrefetch(u("wanted"));  // a cell waits for it
    requests.cancelPrefetch(u("queued"));  // a worker has it
    EXPECT_TRUE(requests.isPending(u("wanted")));
    EXPECT_TRUE(requests.isPending(u("queued")));

    requests.cancelPrefetch(u("started")); // still waiting: gone, and no worker will see it
    EXPECT_FALSE(requests.isPending(u("started")));
    EXPECT_FALSE(queue.take());
}

TEST(ThumbnailRequests, ReusedCellsFallBehindAndALaterCellRaisesThemAgain)
{
    ThumbnailQueue queue;
    ThumbnailRequests requests(queue);
    requests.load(job("reused"), ThumbnailRequests::high, [](const QImage&) {});
    requests.load(job("prefetch"), ThumbnailRequests::normal, nullptr);
    // The cell has moved on to another picture, so the decode drops behind the plain prefetches
    // but is not cancelled.
    requests.deprioritize(u("reused"));
    requests.load(job("later"), ThumbnailRequests::normal, nullptr);
    EXPECT_EQ(requests.priority(u("reused")), ThumbnailRequests::low);

    // Without this second request the order would be prefetch, later, reused. The two prefetches
    // of equal priority keep the order in which they came.
    requests.load(job("reused"), ThumbnailRequests::high, [](const QImage&) {});
    QStringList order;
    while (const auto next = queue.take())
        order << next->key;
    EXPECT_EQ(order, (QStringList{"reused", "prefetch", "later"}));

    // A lower request never lowers a decode.
    requests.load(job("x"), ThumbnailRequests::high, nullptr);
    requests.load(job("x"), ThumbnailRequests::low, nullptr);
    EXPECT_EQ(requests.priority(u("x")), ThumbnailRequests::high);
}

// Within a priority the smaller source decodes first: a screen of screenshots fills in while a
// photo of many megapixels is still decoding.
TEST(ThumbnailQueue, SmallerSourcesGoFirstWithinAPriority)
{
    ThumbnailQueue queue;
    // Priority comes before size: the icon has the fewest pixels but a lower priority, so it goes
    // last. "shot" and "twin" have the same 1,296,000 pixels and keep the order in which they were
    // pushed.
    queue.push({u("photo"), u("photo.jpg"), 410, 4000 * 3000}, ThumbnailRequests::high);
    queue.push({u("shot"), u("shot.png"), 410, 1440 * 900}, ThumbnailRequests::high);
    queue.push({u("icon"), u("icon.png"), 410, 64 * 64}, ThumbnailRequests::normal);
    queue.push({u("window"), u("window.png"), 410, 1920 * 1080}, ThumbnailRequests::high);
    queue.push({u("twin"), u("twin.png"), 410, 1440 * 900}, ThumbnailRequests::high);
    QStringList order;
    while (const auto next = queue.take())
        order << next->key;
    EXPECT_EQ(order, (QStringList{"shot", "twin", "window", "photo", "icon"}));
}
