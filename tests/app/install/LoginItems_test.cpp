/*
 * Tests the autostart entry, a desktop file that starts the program at login, inside a temporary
 * home. Entries are either written by hand or through set(), and status() then judges them from
 * the file on disk and the program it names. Switching on also leaves a lasting mark in the
 * login-item record. When the program is moved, follow() rewrites the entry only if it is on and
 * names the copy that moved.
 */
#include "app/install/LoginItems.h"
#include "core/install/LoginItem.h"
#include "platform/defaults/UserDefaultsAccess.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

class LoginItemsTest : public ::testing::Test {
protected:
    test::TempHome home;
    UserDefaults defaults{"test.loginitems"};
    LoginItems items{defaults};

    // Makes a small file with the owner's execute bit, since status() accepts only an entry whose
    // program exists and can be executed. The script itself is not run.
    QString makeProgram(const QString& relative)
    {
        const QString path = home.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Replaces whatever entry is there, so the cases of a loop do not affect each other. The file
    // is closed as the function returns, so the text is on disk before status() reads it.
    void writeEntry(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(items.entryPath()).path());
        QFile file(items.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
};

} // namespace

TEST_F(LoginItemsTest, EntryNamesTheProgramWhateverItsPath)
{
    // Spaces, quotes, dollar signs, percent signs and backslashes all have a meaning in an Exec
    // line. Each path must come back unchanged from the text and also lead status() to the real
    // file.
    for (const char* relative : {"Applications/Kivano/bin/kivano", "my apps/K \"q\"/bin/kivano",
                                 "a$HOME/100%/bin/kivano", "back\\slash/bin/kivano"}) {
        const QString program = makeProgram(relative);
        writeEntry(LoginItems::entryText("Kivano", program));
        EXPECT_EQ(LoginItems::entryProgram(QString::fromUtf8(LoginItems::entryText("Kivano", program))), program);
        EXPECT_EQ(items.status(), LoginItemStatus::enabled) << relative;
    }
    // A path without special characters is written without quotes. The variable set by env is how
    // the program later knows that it was started at login.
    const QString text = QString::fromUtf8(LoginItems::entryText("Kivano", "/opt/k/bin/kivano"));
    EXPECT_TRUE(text.contains("Exec=env KIVANO_LAUNCHED_AS_LOGIN_ITEM=1 /opt/k/bin/kivano\n")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Kivano\n"));
}

TEST_F(LoginItemsTest, Status)
{
    const QString program = makeProgram("Applications/Kivano/bin/kivano");
    const QString exec = "Exec=env KIVANO_LAUNCHED_AS_LOGIN_ITEM=1 " + program + "\n";
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    // An entry that is switched off counts as not registered, even though its program exists. One
    // that is on but names a missing program, has an unclosed quote or lacks an Exec line gives
    // notFound.
    const struct {
        QString text;
        LoginItemStatus status;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\n" + exec, LoginItemStatus::enabled},
        {"[Desktop Entry]\nHidden=true\n" + exec, LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n" + exec, LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=env KIVANO_LAUNCHED_AS_LOGIN_ITEM=1 /nowhere/kivano\n", LoginItemStatus::notFound},
        {"[Desktop Entry]\nExec=\"" + program + "\n", LoginItemStatus::notFound},
        {"[Desktop Entry]\nType=Application\n", LoginItemStatus::notFound},
    };
    for (const auto& c : cases) {
        writeEntry(c.text.toUtf8());
        EXPECT_EQ(items.status(), c.status) << c.text.toStdString();
    }
    // Takes away the execute bit only; the entry text below is one that gave enabled while the bit
    // was set.
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    writeEntry(("[Desktop Entry]\n" + exec).toUtf8());
    EXPECT_EQ(items.status(), LoginItemStatus::notFound) << "not executable";
}

TEST_F(LoginItemsTest, RegisterAndUnregister)
{
    ASSERT_TRUE(items.set(true));
    EXPECT_TRUE(QFileInfo::exists(items.entryPath()));
    const QFileInfo entry(items.entryPath());
    // Others may read the entry, but only its owner may change what is started at login.
    EXPECT_TRUE(entry.permission(QFile::ReadOther));
    EXPECT_FALSE(entry.permission(QFile::WriteOther) || entry.permission(QFile::WriteGroup));
    UserDefaultsAccess access(defaults);
    EXPECT_TRUE(LoginItemRecord::read(access).registeredByApp);
    // The test binary itself is the program the entry starts.
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(items.opensAtLogin());

    ASSERT_TRUE(items.set(false));
    EXPECT_FALSE(QFileInfo::exists(items.entryPath()));
    EXPECT_TRUE(LoginItemRecord::read(access).registeredByApp) << "never set back";
    EXPECT_TRUE(items.set(false)) << "nothing to remove is success";
}

TEST_F(LoginItemsTest, RegisterFailureLeavesTheRecord)
{
    // A folder where the entry should be: it cannot be written.
    QDir().mkpath(items.entryPath() + "/x");
    // The flag in the record may be set only after the entry has been written, so a failed write
    // leaves it false. The x inside keeps the folder from being empty, so a plain remove cannot
    // clear it away.
    EXPECT_FALSE(items.set(true));
    UserDefaultsAccess access(defaults);
    EXPECT_FALSE(LoginItemRecord::read(access).registeredByApp);
}

TEST_F(LoginItemsTest, FollowsAMoveOnlyWhenItStartsTheCopyThatMoved)
{
    // No program is created at either path; follow() has to decide from the entry's text.
    const QString from = "/home/u/Downloads/Kivano/bin/kivano";
    const QString to = "/home/u/Applications/Kivano/bin/kivano";
    // Names the copy that moved, but the user's choice to switch it off must survive, so the entry
    // stays as it is, old path included.
    const QByteArray switchedOff = "[Desktop Entry]\nHidden=true\nExec=env KIVANO_LAUNCHED_AS_LOGIN_ITEM=1 " + from.toUtf8() + "\n";
    const struct {
        const char* name;
        QByteArray entry;
        std::optional<QString> startsAfter;
    } cases[] = {
        {"the copy that moved", LoginItems::entryText("Kivano", from), to},
        {"another copy", LoginItems::entryText("Kivano", "/opt/k/bin/kivano"), "/opt/k/bin/kivano"},
        {"switched off", switchedOff, from},
    };
    for (const auto& c : cases) {
        writeEntry(c.entry);
        // Leaving an entry alone is a success too: true comes back in all three cases, and only
        // the first one ends with the new path.
        EXPECT_TRUE(items.follow(from, to)) << c.name;
        QFile file(items.entryPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_EQ(LoginItems::entryProgram(text), c.startsAfter) << c.name;
        EXPECT_EQ(text.contains("Hidden=true"), c.entry == switchedOff) << c.name;
    }
    QFile::remove(items.entryPath());
    EXPECT_TRUE(items.follow(from, to)) << "no entry: nothing to do";
    EXPECT_FALSE(QFileInfo::exists(items.entryPath()));
}
