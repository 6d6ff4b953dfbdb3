#include "core/shell/URLCommandConsent.h"
#include "core/shell/URLCommandParameters.h"
#include "support/QtPrinters.h"

#include <QtNumeric>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace kivano;
namespace P = kivano::URLCommandParameters;

TEST(URLCommandParameters, QueryItemsKeepPlusAndTellAbsentValuesFromEmptyOnes)
{
    // Percent codes are decoded, so %7E%2F gives ~/, but + stays a plus and does not become a
    // space. "flag" has no equals sign and so no value, though it still counts among the names.
    const auto items = P::items(QUrl("kivano://add?path=%7E%2Fa+b.png&path=second&flag&empty=&X=1"));
    EXPECT_EQ(P::value(items, "path"), QString("~/a+b.png")); // the first item wins
    EXPECT_EQ(P::value(items, "flag"), std::nullopt);
    EXPECT_EQ(P::value(items, "empty"), QString(""));
    EXPECT_EQ(P::value(items, "x"), std::nullopt); // names compare with case
    EXPECT_EQ(P::names(items), (QSet<QString>{"path", "flag", "empty", "X"}));
    EXPECT_TRUE(P::items(QUrl("kivano://capture-area")).isEmpty());
}

TEST(URLCommandParameters, NumbersReadAsTheCLibraryReadsWholeValues)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Plain equality is not enough: NaN differs from itself, and 0.0 equals -0.0 although the sign
    // must survive an underflow.
    const auto same = [](std::optional<double> a, std::optional<double> b) {
        if (!a || !b)
            return !a && !b;
        if (std::isnan(*a) || std::isnan(*b))
            return std::isnan(*a) && std::isnan(*b);
        return *a == *b && std::signbit(*a) == std::signbit(*b);
    };
    // Values too large become infinity and values too small become zero with their sign. Digits
    // and exponent have to be weighed together: 0.5e309 is 5e308 and overflows, while a 1 with 400
    // zeros and e-100 is just 1e300. A leading plus, hex, spaces or trailing characters make the
    // whole text unreadable; 4OO is written with letters.
    const struct {
        std::optional<QString> text;
        std::optional<double> number;
    } cases[] = {
        {"10", 10},        {"-5", -5},         {"1e300", 1e300},     {"2.5", 2.5},
        {"inf", inf},      {"-inf", -inf},     {"Infinity", inf},    {"nan", qQNaN()},
        {"NaN", qQNaN()},  {"1e999", inf},     {"-1e999", -inf},     {"1e+999", inf},
        {"1e-999", 0.0},   {"-1e-999", -0.0},  {"0.5e309", inf},     {".5e309", inf},
        {"0.0001e-320", 0.0},
        // Past the range without an exponent, and with an exponent too long for any integer.
        {QString("1") + QString(400, '0'), inf},
        {QString("0.") + QString(400, '0') + "1", 0.0},
        {"1e99999999999999999999", inf},    {"1e-99999999999999999999", 0.0},
        {"1" + QString(400, '0') + "e-100", 1e300},
        {"+5", {}},        {"0x10", {}},       {" 5", {}},           {"5 ", {}},
        {"infx", {}},      {"1e999x", {}},     {"4OO", {}},          {"", {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto number = P::number(c.text);
        EXPECT_TRUE(same(number, c.number))
            << c.text.value_or("(none)").toStdString() << " read as " << (number ? std::to_string(*number) : "none");
    }
}

TEST(URLCommandParameters, RegionFlipsToTheDisplaysLowerLeftOrigin)
{
    // The URL measures y from the top, the result from the bottom: 900 - 20 - 200 = 680 on the
    // first display and 1080 - 20 - 200 = 860 on the second. Display numbers start at 1 and lose
    // their fraction, so 1.9 means the first display and 0.5 means none.
    const QList<double> heights = {900, 1080};
    const auto region = [&](const char* query) {
        return P::region(P::items(QUrl(QString("kivano://record-screen?") + query)), heights);
    };
    EXPECT_EQ(region("x=10&y=20&width=300&height=200"), (P::Region{0, QRectF(10, 680, 300, 200)}));
    EXPECT_EQ(region("x=10&y=20&width=300&height=200&display=2"), (P::Region{1, QRectF(10, 860, 300, 200)}));
    EXPECT_EQ(region("x=10&y=20&width=300&height=200&display=1.9"), (P::Region{0, QRectF(10, 680, 300, 200)}));
    // An unreadable display counts as the first.
    EXPECT_EQ(region("x=0&y=0&width=10&height=10&display=two"), (P::Region{0, QRectF(0, 890, 10, 10)}));
    // Horizontal values stay as they are: clipping them is the recorder's business.
    EXPECT_EQ(region("x=1e300&y=0&width=10&height=10"), (P::Region{0, QRectF(1e300, 890, 10, 10)}));
    // Any of these gives no region: a display number that reads but matches no display, including
    // nan and inf, or a side that is absent or unreadable.
    for (const char* none : {"display=0&x=0&y=0&width=10&height=10", "display=3&x=0&y=0&width=10&height=10",
                             "display=0.5&x=0&y=0&width=10&height=10", "display=1e300&x=0&y=0&width=10&height=10",
                             "display=-1&x=0&y=0&width=10&height=10", "display=nan&x=0&y=0&width=10&height=10",
                             "display=inf&x=0&y=0&width=10&height=10", "x=0&y=0&width=4OO&height=300",
                             "x=0&y=0&width=400", "x=+5&y=0&width=10&height=10", "x=0x10&y=0&width=10&height=10"})
        EXPECT_EQ(region(none), std::nullopt) << none;
    // Without displays there is no height to flip against, so even a valid region is refused.
    EXPECT_EQ(P::region(P::items(QUrl("kivano://record-screen?x=0&y=0&width=1&height=1")), {}), std::nullopt);
}

TEST(URLCommandParameters, RegionKeepsItsHeightWithinTheDisplayBeforeTheFlip)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The vertical span is cut to 0..900 before the flip. From y=850 with height 100, 850 to 900
    // remains: height 50 at 900 - 900 = 0. From y=-20.5 with height 50, 0 to 29.5 remains, at 900
    // - 29.5 = 870.5. A height of -40 from y=100 covers 60 to 100, so it becomes 40 at 800. Widths
    // are left alone, even negative or infinite ones.
    const struct {
        const char* query;
        double x, y, width, height; // compared exactly: fuzzy comparison fails on infinities
    } cases[] = {
        // 900 - 0 - 1e300 is -1e300: unclipped, the whole screen would flip to an empty row.
        {"x=0&y=0&width=1e300&height=1e300", 0, 0, 1e300, 900},
        {"x=0&y=0&width=inf&height=inf", 0, 0, inf, 900},
        {"x=0&y=0&width=1e999&height=1e999", 0, 0, inf, 900},
        {"x=0&y=-1e300&width=640&height=1e300", 0, 900, 640, 0},
        {"x=0&y=0&width=-1e300&height=-1e300", 0, 900, -1e300, 0},
        {"x=0&y=850&width=100&height=100", 0, 0, 100, 50},
        {"x=0&y=-20.5&width=100&height=50", 0, 870.5, 100, 29.5},
        // A negative height is turned round, as the recorder turns it.
        {"x=0&y=100&width=100&height=-40", 0, 800, 100, 40},
    };
    for (const auto& c : cases) {
        const auto region = P::region(P::items(QUrl(QString("kivano://record-screen?") + c.query)), {900});
        // This has to stop the test on failure, because the next line reads through the optional.
        ASSERT_TRUE(region) << c.query;
        const QRectF r = region->rect;
        EXPECT_TRUE(r.x() == c.x && r.y() == c.y && r.width() == c.width && r.height() == c.height)
            << c.query << " gave " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // NaN reads as a number, so the region exists and carries the NaN on; callers cannot take a
    // returned region as finite.
    const auto notANumber = P::region(P::items(QUrl("kivano://record-screen?x=0&y=nan&width=10&height=10")), {900});
    ASSERT_TRUE(notANumber);
    EXPECT_TRUE(std::isnan(notANumber->rect.y()));
}

TEST(URLCommandParameters, PathsExpandTheHomeByStringsAndMustBeAbsolute)
{
    // The tilde counts only alone or before a slash, so ~other is not taken for a home folder.
    // With an empty home the result would not be absolute, hence nullopt. Variables such as $HOME
    // are not expanded.
    const QString home = "/home/me";
    EXPECT_EQ(P::filePath("~", home), QString("/home/me"));
    EXPECT_EQ(P::filePath("~/Pictures/a.png", home), QString("/home/me/Pictures/a.png"));
    EXPECT_EQ(P::filePath("/tmp/a.png", home), QString("/tmp/a.png"));
    EXPECT_EQ(P::filePath("~other/a.png", home), std::nullopt);
    EXPECT_EQ(P::filePath("a.png", home), std::nullopt);
    EXPECT_EQ(P::filePath("", home), std::nullopt);
    EXPECT_EQ(P::filePath("~", ""), std::nullopt);
    EXPECT_EQ(P::filePath("$HOME/a.png", home), std::nullopt);
}

TEST(URLCommandConsent, WhichCommandsAsk)
{
    // Some commands ask regardless of parameters, while others ask because of them: annotate with
    // a path, record-screen with a display or a size. A bare record-screen asks only while a
    // recording is being prepared. Names compare with case, so "X" does not count as a region
    // value.
    const struct {
        const char* command;
        QSet<QString> names;
        bool preparing;
        bool asks;
    } cases[] = {
        {"capture-fullscreen", {}, false, true},
        {"capture-previous-area", {}, false, true},
        {"start-recording", {}, false, true},
        {"add", {}, false, true},
        {"record-screen", {}, false, false},
        {"record-screen", {}, true, true},
        {"record-screen", {"display"}, false, true},
        {"record-screen", {"width"}, false, true},
        {"record-screen", {"X"}, false, false},
        {"annotate", {}, false, false},
        {"annotate", {"path"}, false, true},
        {"capture-area", {"x"}, true, false},
        {"trim", {}, false, false},
        {"", {}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLCommandConsent::requiresConsent(c.command, c.names, c.preparing), c.asks) << c.command;
}

TEST(URLCommandConsent, RememberedListIsNormalised)
{
    // Only commands that can ask are kept, once each. "trim" does not ask, so it cannot be
    // remembered, and isAllowed denies it even when a stored list contains it.
    EXPECT_EQ(URLCommandConsent::normalized({"trim", "add", "add"}), (QStringList{"add"}));
    EXPECT_EQ(URLCommandConsent::allowing("add", {"record-screen", "menu"}), (QStringList{"add", "record-screen"}));
    EXPECT_EQ(URLCommandConsent::allowing("trim", {}), QStringList());
    EXPECT_TRUE(URLCommandConsent::isAllowed("add", {"add"}));
    EXPECT_FALSE(URLCommandConsent::isAllowed("trim", {"trim"}));
    EXPECT_FALSE(URLCommandConsent::isAllowed("annotate", {"add"}));
}
