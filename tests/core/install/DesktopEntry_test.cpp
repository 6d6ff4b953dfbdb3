/*
 * Pins how a list of arguments becomes the Exec value of a desktop entry and is read back. One
 * test sends awkward paths through execValue and execArguments and expects the same list; the next
 * fixes the exact text, so a matching slip in writer and reader would still show; the last covers
 * a broken value, a field code and the choice of group.
 */
#include "core/install/DesktopEntry.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(DesktopEntry, ExecRoundTrip)
{
    const QStringList paths = {
        "/home/u/Applications/Kivano/bin/kivano",
        "/home/u/My Apps/Kivano/bin/kivano",
        "/home/u/say \"hi\"/bin/kivano",
        "/home/u/$HOME/bin/kivano",
        "/home/u/100%/bin/kivano",
        "/home/u/back\\slash/bin/kivano",
        "/home/u/`tick`;&|<>*?#()'~/bin/kivano",
        "/home/u/%f %u %%/bin/kivano",
    };
    for (const QString& path : paths) {
        const QStringList arguments = {"env", "KIVANO_LAUNCHED_AS_LOGIN_ITEM=1", path};
        const QString exec = DesktopEntry::execValue(arguments);
        EXPECT_EQ(DesktopEntry::execArguments(exec), arguments) << exec.toStdString();
    }
}

TEST(DesktopEntry, ExecQuotingAsWritten)
{
    EXPECT_EQ(DesktopEntry::execValue({"env", "A=1", "/opt/k/bin/kivano"}), "env A=1 /opt/k/bin/kivano");
    EXPECT_EQ(DesktopEntry::execValue({"/a b/k"}), "\"/a b/k\"");
    // Inside quotes: \" and \$, then the value doubles every backslash.
    EXPECT_EQ(DesktopEntry::execValue({"/a\"$/k"}), "\"/a\\\\\"\\\\$/k\"");
    // A launcher looks the program up before it expands "%%": env is the program it finds.
    EXPECT_EQ(DesktopEntry::execValue({"/a%/k", "--"}), "env /a%%/k --");
    EXPECT_EQ(DesktopEntry::execArguments("env /a%%/k --"), (QStringList{"env", "/a%/k", "--"}));
    EXPECT_EQ(DesktopEntry::execValue({"/a b%/k"}), "env \"/a b%%/k\"");
}

TEST(DesktopEntry, BrokenExecAndGroups)
{
    // A quote that is never closed gives no list at all, while a field code such as %U is dropped
    // from a good value.
    EXPECT_EQ(DesktopEntry::execArguments("\"/a b"), std::nullopt);
    EXPECT_EQ(DesktopEntry::execArguments("kivano %U"), QStringList{"kivano"});
    // Blanks around the equals sign are trimmed, and the later action group must not replace the
    // main group's Exec.
    const auto keys = DesktopEntry::mainGroup("# c\n[Desktop Entry]\nType=Application\nExec = a b\n"
                                             "[Desktop Action x]\nExec=other\n");
    EXPECT_EQ(keys.value("Type"), "Application");
    EXPECT_EQ(keys.value("Exec"), "a b");
}
