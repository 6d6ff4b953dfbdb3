/*
 * Clicks the login switch in the general settings and compares three things: the switch, the
 * autostart entry on disk and the note in the defaults that the program registered itself. Entries
 * are also written behind the window's back, after which announceChange() makes it look again. A
 * simulated full disk covers the failing path, where the switch, the disk and the note must stay
 * as they were and a toast explains why.
 */
#include "SettingsFixture.h"

#include "app/settings/SettingsForm.h"

#include "app/services/Toast.h"
#include "app/widgets/HUDPanel.h"
#include "core/install/LoginItem.h"
#include "platform/defaults/UserDefaultsAccess.h"
#include "platform/files/FileFaults.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cstring>

using namespace kivano;
using namespace kivano::test;

namespace {

class LoginItemSettingsTest : public SettingsFixture {
protected:
    QCheckBox* openSwitch()
    {
        return child<QCheckBox>(open(SettingsSection::general), "opensAtLogin");
    }
    // Reads the record afresh on each call, so it reflects what the last click stored.
    bool registeredByApp()
    {
        UserDefaultsAccess access(*defaults);
        return LoginItemRecord::read(access).registeredByApp;
    }
    // Replaces the entry without going through the switch. The folder is created first because
    // nothing may have registered yet. A failed ASSERT leaves just this helper, not the calling
    // test.
    void writeEntry(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(loginItems->entryPath()).path());
        QFile file(loginItems->entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
};

} // namespace

TEST_F(LoginItemSettingsTest, SwitchWritesAndRemovesTheAutostartEntry)
{
    QCheckBox* toggle = openSwitch();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QString::fromUtf8("로그인 시 자동 실행"));
    const QString entry = loginItems->entryPath();
    ASSERT_TRUE(entry.startsWith(home.configHome() + "/autostart/")) << entry.toStdString();
    EXPECT_FALSE(toggle->isChecked());

    clickSwitch(toggle);
    ASSERT_TRUE(QFileInfo::exists(entry));
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The entry must start the running executable, here the test program itself, so the path is
    // compared with the application's own.
    EXPECT_EQ(LoginItems::entryProgram(QString::fromUtf8(written.readAll())), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(registeredByApp());

    clickSwitch(toggle);
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(registeredByApp()) << "unregistering keeps the note that the program registered";
}

TEST_F(LoginItemSettingsTest, SwitchShowsTheEntrysRealStatusWhenTheWindowLooksAgain)
{
    QCheckBox* toggle = openSwitch();
    ASSERT_TRUE(toggle);
    const QByteArray enabled = LoginItems::entryText("Kivano", QCoreApplication::applicationFilePath());
    // The rows run in order on the same file, and the last repeats the first to show that the
    // switch can come back on after being off. An entry counts as off when it is hidden or when
    // its program does not exist, even though the file is there.
    const struct {
        QByteArray text;
        bool on;
    } cases[] = {
        {enabled, true},
        {enabled + "Hidden=true\n", false},
        {LoginItems::entryText("Kivano", home.path() + "/gone/bin/kivano"), false},
        {enabled, true},
    };
    for (const auto& c : cases) {
        writeEntry(c.text);
        // The switch is not expected to follow the file by itself; this call makes the window read
        // the status again.
        model().announceChange();
        EXPECT_EQ(toggle->isChecked(), c.on) << c.text.toStdString();
    }
    QFile::remove(loginItems->entryPath());
    model().announceChange();
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(LoginItemSettingsTest, AFailedRegistrationShowsItsToastAndTheSwitchStaysOff)
{
    QCheckBox* toggle = openSwitch();
    ASSERT_TRUE(toggle);
    {
        // The fault lives as long as this block, so it covers the click and is lifted before the
        // checks below.
        const FileFaults::Injected full({FileFaults::Step::write, 0, ENOSPC});
        clickSwitch(toggle);
    }
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(QFileInfo::exists(loginItems->entryPath()));
    // Hidden names are listed too, since a leftover from a half-finished write could start with a
    // dot.
    EXPECT_TRUE(QDir(QFileInfo(loginItems->entryPath()).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "no temporary file is left";
    EXPECT_FALSE(registeredByApp());
    ASSERT_TRUE(Toast::panel());
    EXPECT_TRUE(Toast::panel()->isVisible());
    const QLabel* text = Toast::panel()->findChild<QLabel*>("toastText");
    ASSERT_TRUE(text);
    // The reason is built from the same ENOSPC that was injected, so the toast must carry the
    // system's own message and not a general one.
    EXPECT_EQ(text->text(), QString::fromUtf8("로그인 항목 설정 실패: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)));
}
