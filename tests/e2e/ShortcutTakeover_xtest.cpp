/*
 * Checks on a live process that a system screenshot shortcut clashing with the area key is
 * switched off while the program runs and switched on again afterwards. A JSON file named by an
 * environment variable holds the system shortcuts, and an array in the settings file records which
 * ones were claimed. The tests read both files from outside, once a log line shows that the
 * program has acted. One run ends by SIGTERM, the other is killed, so that the next launch has to
 * do the giving back.
 */
#include "RunningKivano.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>

using namespace kivano::test;

namespace {

// Screenshot shortcut 30 on Ctrl+Shift+4 (the area key), 31 on Ctrl+Super+Shift+4 (no clash).
void writeShortcuts(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screenshot": {
        "30": {"keyCode": 21, "flags": 1179648, "enabled": true, "userEnabled": true},
        "31": {"keyCode": 21, "flags": 1441792, "enabled": true, "userEnabled": true}}})");
}

// Empty when the file can't be opened or the entry has no boolean. An empty optional equals
// neither true nor false, so a lost entry fails both kinds of check.
std::optional<bool> enabled(const QString& path, const char* id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonValue value = QJsonDocument::fromJson(file.readAll())["screenshot"][id]["enabled"];
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

QJsonObject defaults(const TempHome& home)
{
    QFile file(home.configHome() + "/ai.tamberlin.kivano.json");
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// A missing file, a missing key and an empty array all read as an empty array here.
QJsonArray claimRecord(const TempHome& home)
{
    return defaults(home)["claimedSystemShortcuts"].toArray();
}

struct ShortcutsFile {
    QString path;
    explicit ShortcutsFile(const TempHome& home) : path(home.path() + "/system-shortcuts.json")
    {
        writeShortcuts(path);
        // Must be set before the program is launched, since a child process gets its environment
        // at start.
        qputenv("KIVANO_SYSTEM_SHORTCUTS_FILE", path.toUtf8());
    }
    ~ShortcutsFile() { qunsetenv("KIVANO_SYSTEM_SHORTCUTS_FILE"); }
};

} // namespace

TEST(ShortcutTakeoverX, ClashingShortcutIsOffWhileRunningAndBackAfterTheSignal)
{
    startXApplication({.width = 1920});
    TempHome home;
    ShortcutsFile shortcuts(home);
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLog("macOS screenshot shortcuts off=[30] on=[] failed=[]")) << kivano.log().toStdString();
    EXPECT_EQ(enabled(shortcuts.path, "30"), false);
    EXPECT_EQ(enabled(shortcuts.path, "31"), true);
    EXPECT_EQ(claimRecord(home), QJsonArray{30});

    ::kill(pid_t(kivano.pid()), SIGTERM);
    ASSERT_TRUE(kivano.process().waitForFinished(5000));
    EXPECT_EQ(kivano.process().exitCode(), 0);
    EXPECT_TRUE(kivano.log().contains("macOS screenshot shortcuts off=[] on=[30] failed=[]"));
    EXPECT_EQ(enabled(shortcuts.path, "30"), true);
    EXPECT_EQ(claimRecord(home), QJsonArray());
}

TEST(ShortcutTakeoverX, AfterACrashTheNextLaunchGivesBackWhatNoLongerClashes)
{
    startXApplication({.width = 1920});
    TempHome home;
    ShortcutsFile shortcuts(home);
    {
        RunningKivano crashing;
        ASSERT_TRUE(crashing.waitForLog("off=[30]")) << crashing.log().toStdString();
        // QProcess::kill sends SIGKILL, which can't be handled, so the program has no chance to
        // restore the shortcut on its way out.
        crashing.process().kill();
        ASSERT_TRUE(crashing.process().waitForFinished(5000));
    }
    EXPECT_EQ(enabled(shortcuts.path, "30"), false);
    EXPECT_EQ(claimRecord(home), QJsonArray{30});

    // The area key moves to Alt+Shift+4 meanwhile.
    QJsonObject stored = defaults(home);
    // The key code stays 21 and only the modifiers change, which is enough to end the clash with
    // shortcut 30. The other stored settings, the claim record among them, are written back as
    // read.
    stored["customHotkeys"] = QJsonObject{{"captureArea", QJsonObject{{"keyCode", 21}, {"modifiers", 0xA00}}}};
    QFile file(home.configHome() + "/ai.tamberlin.kivano.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(stored).toJson());
    // Closing flushes the buffered text, so the launch below reads the whole file.
    file.close();

    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLog("macOS screenshot shortcuts off=[] on=[30] failed=[]")) << kivano.log().toStdString();
    EXPECT_EQ(enabled(shortcuts.path, "30"), true);
    EXPECT_EQ(claimRecord(home), QJsonArray());
}
