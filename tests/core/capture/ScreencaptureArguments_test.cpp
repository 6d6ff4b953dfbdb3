/*
 * Checks both directions of a screen capture command line: build turns a mode, a sound setting and
 * a display number into arguments, and parse reads such a list back, refusing what departs from
 * the fixed order. The last test covers the display number, which Displays::placeUnder counts from
 * 1 in the order that Displays::inSharedOrder gives.
 */
#include "core/capture/Displays.h"
#include "core/capture/ScreencaptureArguments.h"

#include <gtest/gtest.h>

using namespace kivano;
using Selection = ScreencaptureArguments::Selection;

TEST(ScreencaptureArguments, BuiltByModeSoundAndDisplay)
{
    const QString path = QStringLiteral("/s/Kivano 1.png");
    // The -x flag silences the capture and leads when present; text mode has it even with sound
    // on. The interactive modes drop the display, so window with display 2 has no -D, and the
    // path, space included, stays one last argument.
    const struct {
        CaptureMode mode;
        bool sound;
        std::optional<int> display;
        QStringList expected;
    } cases[] = {
        {CaptureMode::window, true, 2, {"-i", "-W", path}},
        {CaptureMode::window, false, 2, {"-x", "-i", "-W", path}},
        {CaptureMode::area, true, std::nullopt, {"-i", path}},
        {CaptureMode::text, true, 1, {"-x", "-i", "-s", path}},
        {CaptureMode::fullscreen, true, std::nullopt, {path}},
        {CaptureMode::fullscreen, true, 2, {"-D", "2", path}},
        {CaptureMode::selfTimer, false, 3, {"-x", "-D", "3", path}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreencaptureArguments::build(c.mode, c.sound, c.display, path), c.expected) << int(c.mode);
}

TEST(ScreencaptureArguments, ParsesOnlyTheStrictGrammar)
{
    const struct {
        QStringList arguments;
        bool silent;
        Selection selection;
        std::optional<int> display;
    } accepted[] = {
        {{"/a/b.png"}, false, Selection::display, std::nullopt},
        {{"-x", "/a/b.png"}, true, Selection::display, std::nullopt},
        {{"-i", "/a/b.png"}, false, Selection::interactive, std::nullopt},
        {{"-x", "-i", "-W", "/a/b.png"}, true, Selection::window, std::nullopt},
        {{"-i", "-s", "/a/b.png"}, false, Selection::areaOnly, std::nullopt},
        {{"-D", "12", "/a/b.png"}, false, Selection::display, 12},
    };
    for (const auto& c : accepted) {
        const auto parsed = ScreencaptureArguments::parse(c.arguments);
        ASSERT_TRUE(parsed) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed->silent, c.silent);
        EXPECT_EQ(parsed->selection, c.selection);
        EXPECT_EQ(parsed->displayIndex, c.display);
        EXPECT_EQ(parsed->path, QStringLiteral("/a/b.png"));
    }
    // The rules broken here: -x comes first and once, -W and -s need -i before them and exclude
    // each other, -i excludes -D, and -D needs a plain number from 1 up that fits an int. The path
    // is absolute, does not end in a slash, and stands alone at the end.
    const QStringList refused[] = {
        {},
        {"b.png"},
        {"-i"},
        {"/a/"},
        {"-W", "/a/b.png"},
        {"-s", "/a/b.png"},
        {"-i", "-x", "/a/b.png"},
        {"-x", "-x", "/a/b.png"},
        {"-D", "/a/b.png"},
        {"-D", "0", "/a/b.png"},
        {"-D", "-1", "/a/b.png"},
        {"-D", "+2", "/a/b.png"},
        {"-D", "2x", "/a/b.png"},
        {"-D", "99999999999", "/a/b.png"},
        {"-i", "-D", "2", "/a/b.png"},
        {"-i", "-W", "-s", "/a/b.png"},
        {"/a/b.png", "/a/c.png"},
        {"-i", "/a/b.png", "-x"},
        {"--", "/a/b.png"},
    };
    for (const QStringList& arguments : refused)
        EXPECT_FALSE(ScreencaptureArguments::parse(arguments)) << arguments.join(' ').toStdString();
}

TEST(ScreencaptureArguments, DisplayUnderThePointerIsItsPlaceInTheSharedOrder)
{
    // RIGHT is listed first, so the expected places, 1 for x = 100 and 2 for x = 2000, hold only
    // if the shared order puts LEFT in front.
    const QList<MonitorInfo> two = {{"RIGHT", QRect(1920, 0, 1920, 1080)}, {"LEFT", QRect(0, 0, 1920, 1080)}};
    const QList<MonitorInfo> ordered = Displays::inSharedOrder(two);
    const struct {
        QList<MonitorInfo> monitors;
        QPoint pointer;
        std::optional<int> place;
    } cases[] = {
        {ordered, {100, 100}, 1},
        {ordered, {2000, 5}, 2},
        {ordered, {5000, 5}, std::nullopt},
        {{two[0]}, {2000, 5}, std::nullopt}, // one monitor: no "-D"
    };
    for (const auto& c : cases)
        EXPECT_EQ(Displays::placeUnder(c.monitors, c.pointer), c.place) << c.pointer.x();
}
