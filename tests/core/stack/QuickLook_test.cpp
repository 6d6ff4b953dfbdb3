/*
 * Covers three parts of the preview: which items it browses, where its edit button goes, and the
 * wait that ends in a state. The browse and placement tests are plain tables of input and expected
 * result, with y growing upwards in the placements. The transition tests need a Qt event loop,
 * because the outcome arrives through a signal. They hand the wait a fake clock that the state
 * closure moves forward, so a three-second timeout passes without three real seconds.
 */
#include "core/stack/QuickLookBrowse.h"
#include "core/stack/QuickLookEditPlacement.h"
#include "core/stack/QuickLookEditTransition.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kivano;
using namespace std::chrono_literals;

namespace {

const QUuid A = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const QUuid B = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
const QUuid C = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000c}"));
const QUuid D = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000d}"));
// Appears in no list, so it plays an id that is selected or visible but cannot be browsed.
const QUuid X = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000ff}"));

} // namespace

TEST(QuickLookBrowse, Selection)
{
    const QList<QUuid> all{A, B, C, D};
    // Selected ids outside the list are dropped before they are counted. Two or more left restrict
    // browsing to them, in list order and not set order: {D, B} becomes B, D. Exactly one left
    // only sets the start, so {X, D} browses the whole list from index 3. With none left the first
    // visible item decides, and an empty list gives no browse at all.
    const struct {
        const char* name;
        QSet<QUuid> selected;
        QList<QUuid> list;
        std::optional<QUuid> firstVisible;
        std::optional<QuickLookBrowse> browse;
    } cases[] = {
        {"two selected: only them, from the first", {D, B}, all, std::nullopt, QuickLookBrowse{{B, D}, 0, true}},
        {"one selected: the whole list from it", {C}, all, A, QuickLookBrowse{all, 2, false}},
        {"none: from the first visible", {}, all, C, QuickLookBrowse{all, 2, false}},
        {"none, first visible not listed: from the top", {}, all, X, QuickLookBrowse{all, 0, false}},
        {"none, nothing visible: from the top", {}, all, std::nullopt, QuickLookBrowse{all, 0, false}},
        {"selection outside the list counts as none", {X}, all, B, QuickLookBrowse{all, 1, false}},
        {"one of two selected in the list", {X, D}, all, std::nullopt, QuickLookBrowse{all, 3, false}},
        {"empty list", {}, {}, A, std::nullopt},
        {"empty list with a selection", {A}, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuickLookBrowse::selection(c.selected, c.list, c.firstVisible), c.browse) << c.name;
}

TEST(QuickLookBrowse, ItemAndStartID)
{
    const auto browse = QuickLookBrowse::item(C, {A, B, C});
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->startIndex, 2);
    EXPECT_EQ(browse->startID(), C);
    EXPECT_FALSE(browse->isSelectionOnly);
    // An id that is not in the list yields nothing, not a browse from the top.
    EXPECT_FALSE(QuickLookBrowse::item(D, {A, B, C}));
}

TEST(QuickLookEditPlacement, Frame)
{
    const QRectF area(0, 0, 1440, 900); // y upwards
    const QSizeF size(70, 30);
    // A rectangle counts only if it is in the way of the corner position. The button then moves 16
    // left of the leftmost one and up to y = 80: with left edges 1300 and 1250, x is 1250 - 16 -
    // 70 = 1164. In the last case 10 - 86 = -76 is held at 16.
    const struct {
        const char* name;
        QList<QRectF> avoiding;
        QRectF frame;
    } cases[] = {
        {"nothing to avoid: the corner, 16 in", {}, {1440 - 16 - 70, 16, 70, 30}},
        {"a panel elsewhere changes nothing", {{0, 0, 200, 100}}, {1354, 16, 70, 30}},
        {"a card in the corner: left of it, 80 up", {{1200, 16, 224, 140}}, {1200 - 16 - 70, 80, 70, 30}},
        {"the leftmost of two overlapping cards", {{1300, 10, 140, 60}, {1250, 40, 190, 120}}, {1250 - 86, 80, 70, 30}},
        {"never past 16 inside the left edge", {{10, 0, 1430, 200}}, {16, 80, 70, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuickLookEditPlacement::frame(area, size, c.avoiding), c.frame) << c.name;

    // A short area keeps the lifted button 16 under its top.
    EXPECT_EQ(QuickLookEditPlacement::frame({0, 0, 400, 100}, size, {{300, 0, 100, 100}}), QRectF(214, 54, 70, 30));
}

TEST(QuickLookEditPlacement, WindowFrame)
{
    const QRectF visible(0, 0, 1440, 875); // y upwards, menu-bar-less top at 875
    const QSizeF size(70, 30);
    // Above needs 2 + 30 points over the preview. A top edge at 843 ends exactly at 875 and fits,
    // while 844 would end at 876, so the button drops to 200 - 2 - 30 = 168. Neither side has room
    // in the fourth case, where 10 - 32 = -22 is raised to 0. x starts as the right edge minus 70
    // and is then held inside the screen.
    const struct {
        const char* name;
        QRectF preview;
        QRectF frame;
    } cases[] = {
        {"room above: 2 over, right edges aligned", {400, 200, 600, 400}, {930, 602, 70, 30}},
        {"exactly room above", {400, 200, 600, 643}, {930, 845, 70, 30}},
        {"one point short: below, 2 under", {400, 200, 600, 644}, {930, 168, 70, 30}},
        {"below but never under the bottom", {400, 10, 600, 860}, {930, 0, 70, 30}},
        {"right edge past the screen: kept inside", {1000, 200, 600, 400}, {1370, 602, 70, 30}},
        {"narrower than the button at the left: x from the left edge", {-100, 200, 120, 400}, {0, 602, 70, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuickLookEditPlacement::windowFrame(visible, c.preview, size), c.frame) << c.name;
}

namespace {

// A clock the state closure moves, so a wait needs no real seconds.
struct FakeClock {
    std::chrono::milliseconds now{1000};
    QuickLookEditTransition::Clock clock()
    {
        // The closure holds a pointer to this object, so the FakeClock must outlive the transition
        // and must not be copied or moved while it runs.
        return [this] { return now; };
    }
};

// Takes ownership of the transition, runs events until it finishes and deletes it. The result is
// empty if no signal came within ten real seconds, or if the transition was already done before
// the connections were made.
std::optional<QuickLookEditTransition::State> waitFor(QuickLookEditTransition* transition)
{
    std::optional<QuickLookEditTransition::State> result;
    QObject::connect(transition, &QuickLookEditTransition::finished,
                     [&](QuickLookEditTransition::State state) { result = state; });
    QEventLoop loop;
    // Connected after the recording closure: slots run in connection order, so the state is stored
    // before the loop is told to quit.
    QObject::connect(transition, &QuickLookEditTransition::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!transition->isDone())
        loop.exec();
    // Deleted before the return, so no later signal can reach the closure that refers to the local
    // result.
    delete transition;
    return result;
}

} // namespace

TEST(QuickLookEditTransition, WaitOutcomes)
{
    using State = QuickLookEditTransition::State;
    {
        FakeClock clock;
        int asked = 0;
        auto* wait = QuickLookEditTransition::wait(3000ms, [&] {
            // Four looks move the clock by 100 ms, far from the 3000 ms limit, so only the changed
            // state can end this wait.
            clock.now += 25ms;
            return ++asked == 4 ? State::ready : State::waiting;
        }, clock.clock());
        EXPECT_EQ(waitFor(wait), State::ready);
        EXPECT_EQ(asked, 4) << "asked until the state changed";
    }
    {
        FakeClock clock;
        auto* wait = QuickLookEditTransition::wait(3000ms, [&] { return State::cancelled; }, clock.clock());
        EXPECT_EQ(waitFor(wait), State::cancelled) << "a cancelled state ends the wait";
    }
    {
        FakeClock clock;
        int asked = 0;
        auto* wait = QuickLookEditTransition::wait(3000ms, [&] {
            ++asked;
            // The clock starts at 1000, so the deadline is 4000. Looks at 1000, 2000 and 3000 are
            // allowed; the third moves the clock to 4000, where a fourth look would be too late.
            clock.now += 1000ms;
            return State::waiting;
        }, clock.clock());
        EXPECT_EQ(waitFor(wait), State::waiting) << "timed out";
        EXPECT_EQ(asked, 3) << "no look at or past the deadline";
    }
    {
        FakeClock clock;
        int asked = 0;
        auto* wait = QuickLookEditTransition::wait(3000ms, [&] {
            ++asked;
            return State::waiting;
        }, clock.clock());
        // The fake clock stands still here, so the wait cannot time out and only this real 60 ms
        // timer ends it. How many looks happen by then depends on the machine, hence the loose
        // check on the count.
        QTimer::singleShot(60, wait, &QuickLookEditTransition::cancel);
        EXPECT_EQ(waitFor(wait), State::cancelled) << "cancelled from outside";
        EXPECT_GE(asked, 1);
    }
}
