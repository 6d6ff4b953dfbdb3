/*
 * Sorts boxes of text into reading order and compares the texts with the expected sequence. Two
 * boxes share a line when their centres lie at most half the smaller height apart; then the left
 * edge decides, otherwise the higher box goes first. As this rule can run in circles, the slanted
 * staircase is checked only for a repeatable outcome in which no box is lost or doubled.
 */
#include "core/capture/ReadingOrder.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using kivano::ReadingOrder;
using Line = ReadingOrder::Line;

namespace {

// A box of height 10 whose centre is at (x + 20, cy).
Line word(const char* text, double x, double cy, double height = 10)
{
    return {QRectF(x, cy - height / 2, 40, height), QString::fromUtf8(text)};
}

QString order(const QList<Line>& lines)
{
    QStringList texts;
    for (const Line& line : ReadingOrder::sorted(lines))
        texts.append(line.text);
    return texts.join(' ');
}

} // namespace

TEST(ReadingOrder, ReadsTopToBottomAndLeftToRightOnALine)
{
    // The limit in numbers: at height 10, centres 5.1 apart are two lines and 5 apart still one,
    // even beside a box 30 high. In the cycle a and b, like b and c, are 4 apart, but a and c 8: b
    // goes before a, then c stays behind a, giving b a c.
    const struct {
        const char* name;
        QList<Line> lines;
        const char* expected;
    } cases[] = {
        {"two words, then a paragraph", {word("para", 0, 40), word("right", 60, 10), word("left", 0, 10)},
         "left right para"},
        {"slightly higher still one line", {word("b", 60, 8), word("a", 0, 12)}, "a b"},
        {"just over half the smaller height apart", {word("low", 0, 15.1), word("high", 60, 10)}, "high low"},
        {"half the smaller height is still one line", {word("b", 60, 15, 10), word("a", 0, 10, 30)}, "a b"},
        {"equal left edges keep their order", {word("first", 0, 10), word("second", 0, 11)}, "first second"},
        // Not transitive: c before b before a (one line each), a before c (a is higher).
        {"a cycle keeps the insertion order", {word("a", 100, 0), word("b", 50, 4), word("c", 0, 8)}, "b a c"},
        {"the same cycle from another start", {word("c", 0, 8), word("b", 50, 4), word("a", 100, 0)}, "c b a"},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(order(c.lines), QString::fromUtf8(c.expected)) << c.name;
}

TEST(ReadingOrder, LongShuffledPagesComeOutInOrderAcrossMergedRuns)
{
    QList<Line> page;
    QStringList expected;
    // Odd columns sit 3 lower, within half of the height 14, so a row stays one line; rows are 30
    // apart and never mix.
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 5; ++column) {
            const QString text = QStringLiteral("r%1c%2").arg(row).arg(column);
            page.append({QRectF(column * 100, row * 30 + (column % 2) * 3, 80, 14), text});
            expected.append(text);
        }
    }
    QRandomGenerator random(7);
    for (int round = 0; round < 20; ++round) {
        QList<Line> shuffled = page;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        EXPECT_EQ(order(shuffled), expected.join(' ')) << "round " << round;
    }
}

TEST(ReadingOrder, SlantedAndOverlappingLinesSortDeterministically)
{
    // A staircase of overlapping, slanted boxes: every neighbour shares a line, far ones do not.
    QList<Line> stairs;
    QRandomGenerator random(11);
    for (int i = 0; i < 200; ++i) {
        const double height = 6 + random.bounded(20);
        stairs.append({QRectF(random.bounded(800), i * 1.5 + random.bounded(4.0), 60, height), QString::number(i)});
    }
    const QList<Line> once = ReadingOrder::sorted(stairs);
    const QList<Line> twice = ReadingOrder::sorted(stairs);
    ASSERT_EQ(once.size(), stairs.size());
    QStringList first;
    QStringList second;
    for (qsizetype i = 0; i < once.size(); ++i) {
        first.append(once[i].text);
        second.append(twice[i].text);
    }
    EXPECT_EQ(first, second);
    // Sorting both lists of names alphabetically removes the reading order, so equality shows that
    // no box went missing or came twice.
    QStringList sortedNames = first;
    std::sort(sortedNames.begin(), sortedNames.end());
    QStringList original;
    for (const Line& line : stairs)
        original.append(line.text);
    std::sort(original.begin(), original.end());
    EXPECT_EQ(sortedNames, original) << "every line once";
}

TEST(ReadingOrder, JoinsWithLineFeedsAndNoneAtTheEnd)
{
    EXPECT_EQ(ReadingOrder::joined({word("안녕", 0, 0), word("hello", 0, 30)}), QStringLiteral("안녕\nhello"));
    EXPECT_EQ(ReadingOrder::joined({}), QString());
}
