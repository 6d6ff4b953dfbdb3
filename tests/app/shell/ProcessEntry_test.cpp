/*
 * Tests two things the program does at its start: splitting the command line, and refusing to run
 * without an X11 display. The first test calls the parser directly. The second runs the built
 * program as a child, so that it can read the message on standard error and the exit code from
 * outside.
 */
#include "app/shell/ProcessEntry.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace kivano;

TEST(ProcessEntry, OptionsOnlyBeforeTheSeparator)
{
    const struct {
        QStringList arguments;
        bool uiTest;
        QStringList items;
    } cases[] = {
        {{}, false, {}},
        {{"--channel-ui-test"}, true, {}},
        {{"-v", "--channel-ui-test", "--", "a.png"}, true, {"a.png"}},
        {{"--", "--channel-ui-test"}, false, {"--channel-ui-test"}},
        {{"--", "kivano://menu", "/tmp/a b.png", "--"}, false, {"kivano://menu", "/tmp/a b.png", "--"}},
        {{"stray.png"}, false, {}},
    };
    for (const auto& c : cases) {
        // Options count only before the first --, and items only after it: in the fourth case
        // --channel-ui-test is an item and the flag stays false, while stray.png without a
        // separator is dropped.
        const auto parsed = ProcessEntry::parse(c.arguments);
        EXPECT_EQ(parsed.channelUiTest, c.uiTest) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.items, c.items) << c.arguments.join(' ').toStdString();
    }
}

// Without an X11 display Qt would abort; the program says what is missing and ends with 1.
TEST(ProcessEntry, LaunchWithoutAUsableDisplayNamesWhatIsMissing)
{
    test::TempHome home;
    const struct {
        QString display;
        QString wayland;
        QString says;
    } cases[] = {
        {":4242", "", "no X server answers on DISPLAY=:4242"},
        {"", "wayland-0", "this Wayland session offers none"},
        {"", "", "DISPLAY is not set"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Any of these, inherited from the session that runs the tests, would change the case; an
        // empty string in the table means the variable stays unset.
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        if (!c.display.isEmpty())
            environment.insert("DISPLAY", c.display);
        if (!c.wayland.isEmpty())
            environment.insert("WAYLAND_DISPLAY", c.wayland);
        QProcess kivano;
        kivano.setProcessEnvironment(environment);
        kivano.start(KIVANO_TEST_BINARY_DIR "/app/kivano", {});
        ASSERT_TRUE(kivano.waitForFinished(20000)) << c.says.toStdString();
        // An abort would show as CrashExit, so the way of ending is checked apart from the code.
        EXPECT_EQ(kivano.exitStatus(), QProcess::NormalExit) << c.says.toStdString();
        EXPECT_EQ(kivano.exitCode(), 1) << c.says.toStdString();
        const QString error = QString::fromLocal8Bit(kivano.readAllStandardError());
        EXPECT_TRUE(error.contains("Kivano needs an X11 display")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
    }
}
