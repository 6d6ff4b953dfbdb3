/*
 * Checks how the login-item record travels to the user defaults and back. Save writes one key per
 * value and removes the keys of absent ones, read turns missing or odd values into defaults, and
 * the presence of any key tells a newer install from a legacy one.
 */
#include "core/install/LoginItem.h"
#include "platform/defaults/UserDefaultsAccess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

class LoginItemRecordTest : public ::testing::Test {
protected:
    test::TempHome home;
    UserDefaults defaults{"test.loginitem"};
    UserDefaultsAccess access{defaults};
};

} // namespace

TEST_F(LoginItemRecordTest, EmptyDefaultsReadAsDefaults)
{
    EXPECT_EQ(LoginItemRecord::read(access), LoginItemRecord{});
    EXPECT_FALSE(LoginItemRecord::hasAnyKey(access));
}

TEST_F(LoginItemRecordTest, SaveAndReadBack)
{
    LoginItemRecord record;
    // Each field is given a value other than its default, so one that save or read forgets makes
    // the comparison below fail.
    record.firstRunAnswer = LoginItemRecord::Answer::declined;
    record.registeredByApp = true;
    record.manualLaunches = 4;
    record.reofferShown = true;
    // Kept as text: read as a number, 1.10 would come back as 1.1.
    record.lastBuild = "1.10";
    record.relaunching = true;
    record.save(access);
    // Looks at the raw keys too, because a renamed key or answer would still survive a round trip
    // while losing what users have stored.
    EXPECT_EQ(defaults.stringFor("loginItem.firstRunAnswer"), "declined");
    EXPECT_EQ(defaults.integerFor("loginItem.manualLaunches"), 4);
    EXPECT_EQ(LoginItemRecord::read(access), record);

    // Absent values remove their keys.
    record.firstRunAnswer.reset();
    record.lastBuild.reset();
    record.save(access);
    EXPECT_FALSE(defaults.hasStoredValue("loginItem.firstRunAnswer"));
    EXPECT_FALSE(defaults.hasStoredValue("loginItem.lastBuild"));
    EXPECT_EQ(LoginItemRecord::read(access), record);
}

TEST_F(LoginItemRecordTest, OddStoredValues)
{
    defaults.set("loginItem.firstRunAnswer", "maybe");
    defaults.set("loginItem.manualLaunches", -5);
    // Reading cleans up the values: an unknown answer counts as none, and -5 launches become 0.
    const LoginItemRecord record = LoginItemRecord::read(access);
    EXPECT_EQ(record.firstRunAnswer, std::nullopt);
    EXPECT_EQ(record.manualLaunches, 0);
    // The next save drops the answer nobody gave.
    record.save(access);
    EXPECT_FALSE(defaults.hasStoredValue("loginItem.firstRunAnswer"));
}

TEST_F(LoginItemRecordTest, AnyKeyCountsEvenFalse)
{
    // The key's presence decides, not its value, so a stored false still shows that the record has
    // been in use. That is why didShowWelcome below does not make this a legacy install.
    defaults.set("loginItem.relaunching", false);
    EXPECT_TRUE(LoginItemRecord::hasAnyKey(access));
    defaults.set("didShowWelcome", true);
    EXPECT_FALSE(LoginItemPolicy::isLegacyInstall(defaults.boolFor("didShowWelcome"), LoginItemRecord::hasAnyKey(access)));
}
