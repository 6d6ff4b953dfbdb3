#include "core/shell/URLCommandConsent.h"
#include "core/shell/URLCommandParameters.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kivano;
namespace P = kivano::URLCommandParameters;

TEST(URLCommandParameters, QueryItemsKeepPlusAndTellAbsentValuesFromEmptyOnes)
{
    const auto items = P::items(QUrl("kivano://add?path=%7E%2Fa+b.png&path=second&flag&empty=&X=1"));
    EXPECT_EQ(P::value(items, "path"), QString("~/a+b.png")); // the first item wins
    EXPECT_EQ(P::value(items, "flag"), std::nullopt);
    EXPECT_EQ(P::value(items, "empty"), QString(""));
    EXPECT_EQ(P::value(items, "x"), std::nullopt); // names compare with case
    EXPECT_EQ(P::names(items), (QSet<QString>{"path", "flag", "empty", "X"}));
    EXPECT_TRUE(P::items(QUrl("kivano://capture-area")).isEmpty());
}

TEST(URLCommandParameters, NumbersReadOnlyWholeFiniteValues)
{
    const struct {
        std::optional<QString> text;
        std::optional<double> number;
    } cases[] = {
        {"10", 10},      {"-5", -5},          {"1e300", 1e300},     {"2.5", 2.5},
        {"+5", {}},      {"0x10", {}},        {" 5", {}},           {"5 ", {}},
        {"nan", {}},     {"inf", {}},         {"-inf", {}},         {"1e999", {}},
        {"4OO", {}},     {"", {}},            {std::nullopt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::number(c.text), c.number) << c.text.value_or("(none)").toStdString();
}

TEST(URLCommandParameters, RegionFlipsToTheDisplaysLowerLeftOrigin)
{
    const QList<double> heights = {900, 1080};
    const auto region = [&](const char* query) {
        return P::region(P::items(QUrl(QString("kivano://record-screen?") + query)), heights);
    };
    EXPECT_EQ(region("x=10&y=20&width=300&height=200"), (P::Region{0, QRectF(10, 680, 300, 200)}));
    EXPECT_EQ(region("x=10&y=20&width=300&height=200&display=2"), (P::Region{1, QRectF(10, 860, 300, 200)}));
    EXPECT_EQ(region("x=10&y=20&width=300&height=200&display=1.9"), (P::Region{0, QRectF(10, 680, 300, 200)}));
    // An unreadable display counts as the first.
    EXPECT_EQ(region("x=0&y=0&width=10&height=10&display=two"), (P::Region{0, QRectF(0, 890, 10, 10)}));
    // Huge values stay doubles: clipping them is the recorder's business.
    EXPECT_EQ(region("x=1e300&y=0&width=10&height=10"), (P::Region{0, QRectF(1e300, 890, 10, 10)}));
    for (const char* none : {"display=0&x=0&y=0&width=10&height=10", "display=3&x=0&y=0&width=10&height=10",
                             "display=0.5&x=0&y=0&width=10&height=10", "display=1e300&x=0&y=0&width=10&height=10",
                             "display=-1&x=0&y=0&width=10&height=10", "x=0&y=0&width=4OO&height=300",
                             "x=0&y=0&width=400", "x=+5&y=0&width=10&height=10", "x=0x10&y=0&width=10&height=10",
                             "x=nan&y=0&width=10&height=10", "x=0&y=1e999&width=10&height=10"})
        EXPECT_EQ(region(none), std::nullopt) << none;
    EXPECT_EQ(P::region(P::items(QUrl("kivano://record-screen?x=0&y=0&width=1&height=1")), {}), std::nullopt);
}

TEST(URLCommandParameters, PathsExpandTheHomeByStringsAndMustBeAbsolute)
{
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
    EXPECT_EQ(URLCommandConsent::normalized({"trim", "add", "add"}), (QStringList{"add"}));
    EXPECT_EQ(URLCommandConsent::allowing("add", {"record-screen", "menu"}), (QStringList{"add", "record-screen"}));
    EXPECT_EQ(URLCommandConsent::allowing("trim", {}), QStringList());
    EXPECT_TRUE(URLCommandConsent::isAllowed("add", {"add"}));
    EXPECT_FALSE(URLCommandConsent::isAllowed("trim", {"trim"}));
    EXPECT_FALSE(URLCommandConsent::isAllowed("annotate", {"add"}));
}
