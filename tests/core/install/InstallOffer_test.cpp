/*
 * Checks the steps behind an install offer. A path is classed by placement, two build strings are
 * compared for age, an information map becomes an InstalledApp, and InstallOffer::decide weighs
 * these facts together with the don't-ask choice and write access. The steps are tested apart, so
 * decide is handed ready-made placements and apps. The build comparison still shows through it: an
 * older installed copy gives replace, an equal build gives openInstalled.
 */
#include "core/install/BuildNumber.h"
#include "core/install/InstallOffer.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

const QStringList kTemporary = {"/tmp", "/var/tmp", "/run/user/1000"};

} // namespace

TEST(InstallPlacement, FromPath)
{
    // Read-only media or a temporary root wins over an Applications folder, so
    // "/tmp/Applications/Kivano" is temporary. The folder may be spelled "applications" and may
    // lie further up, as in "/home/u/applications/sub/Kivano". The AppTranslocation row is under
    // none of the roots passed in, so its result has to come from that folder name.
    const struct {
        const char* path;
        bool readOnly;
        InstallPlacement placement;
    } cases[] = {
        {"/home/u/Applications/Kivano", false, InstallPlacement::applications},
        {"/home/u/applications/sub/Kivano", false, InstallPlacement::applications},
        {"/media/cdrom/Kivano", true, InstallPlacement::temporary},
        {"/home/u/Applications/Kivano", true, InstallPlacement::temporary},
        {"/tmp/x", false, InstallPlacement::temporary},
        {"/tmp/Applications/Kivano", false, InstallPlacement::temporary},
        {"/run/user/1000/archive/Kivano", false, InstallPlacement::temporary},
        {"/home/u/x/AppTranslocation/Kivano", false, InstallPlacement::temporary},
        {"/home/u/Downloads/Kivano", false, InstallPlacement::elsewhere},
        // Only whole folders count: neither "/tmpfiles" nor "MyApplications" is one.
        {"/tmpfiles/Kivano", false, InstallPlacement::elsewhere},
        {"/home/u/MyApplications/Kivano", false, InstallPlacement::elsewhere},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstallPlacements::of(c.path, c.readOnly, kTemporary), c.placement) << c.path;
    // A stored don't-ask choice has no force for a temporary copy, which is why the Decide table
    // still expects a move from a mount.
    EXPECT_TRUE(InstallPlacements::allowsDontAsk(InstallPlacement::elsewhere));
    EXPECT_FALSE(InstallPlacements::allowsDontAsk(InstallPlacement::temporary));
    EXPECT_FALSE(InstallPlacements::allowsDontAsk(InstallPlacement::applications));
}

TEST(BuildNumber, IsOlder)
{
    // Builds that both fit a signed 64-bit integer compare as numbers: "-3" is older than "2", and
    // "007" equals "7". Others compare piece by piece, where "1.9" is older than "1.10" because 9
    // is less than 10, and digits come before letters. 9223372036854775807 is the largest value of
    // the integer rule, so its row steps across the limit.
    const struct {
        const char* installed;
        const char* running;
        bool older;
    } cases[] = {
        {"9", "10", true},
        {"10", "9", false},
        {"10", "10", false},
        {"1.9", "1.10", true},
        {"1.10", "1.9", false},
        {"1.2.9", "1.2.10", true},
        {"1.2.10", "1.2.10", false},
        {"+7", "8", true},
        {"-3", "2", true},
        {"abc", "5", false},
        {"5", "abc", true},
        // Beyond 64 bits the integer rule does not apply, and digit runs still order by value.
        {"123456789012345678901234567890", "123456789012345678901234567891", true},
        {"123456789012345678901234567891", "123456789012345678901234567890", false},
        {"99", "123456789012345678901234567890", true},
        {"9223372036854775807", "9223372036854775808", true},
        {"-9223372036854775808", "0", true},
        {"", "1", true},
        {"007", "7", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildNumber::isOlder(c.installed, c.running), c.older) << c.installed << " vs " << c.running;
}

TEST(InstalledApp, FromInfo)
{
    // A missing build reads as "0", and a missing short version takes the build, hence "12" twice
    // in the next case.
    EXPECT_EQ(InstalledApp::fromInfo({}), (InstalledApp{std::nullopt, "0", "0"}));
    EXPECT_EQ(InstalledApp::fromInfo({{"CFBundleVersion", "12"}}), (InstalledApp{std::nullopt, "12", "12"}));
    // The build is the number 12 here, not text, so it does not count and falls back to "0".
    EXPECT_EQ(InstalledApp::fromInfo({{"CFBundleVersion", 12}, {"CFBundleIdentifier", "a.b"},
                                      {"CFBundleShortVersionString", "1.2"}}),
              (InstalledApp{QString("a.b"), "0", "1.2"}));
}

TEST(InstallOffer, Decide)
{
    const QString id = "ai.tamberlin.kivano";
    // These are measured against a running app with the same identifier and build "10". The one
    // named other has the lower build "1", yet it must not be replaced, because the identifier is
    // compared before age matters.
    const InstalledApp older{id, "9", "1.0"};
    const InstalledApp same{id, "10", "1.1"};
    const InstalledApp other{QString("org.other"), "1", "1"};
    const InstalledApp anonymous{std::nullopt, "0", "0"};
    using K = InstallOffer::Kind;
    // Where nothing is to be offered the expected value is a default InstallOffer. Replace and
    // openInstalled carry the installed app, while moveWithFileManager carries the blocker
    // instead. Missing write access blocks a move or a replacement but not openInstalled, which
    // changes nothing in the folder.
    const struct {
        const char* name;
        bool release;
        InstallPlacement placement;
        bool dontAsk;
        std::optional<InstalledApp> installed;
        bool writable;
        InstallOffer offer;
    } cases[] = {
        {"development build", false, InstallPlacement::temporary, false, std::nullopt, true, {}},
        {"already installed", true, InstallPlacement::applications, false, std::nullopt, true, {}},
        {"don't ask from downloads", true, InstallPlacement::elsewhere, true, std::nullopt, true, {}},
        {"don't ask ignored from a mount", true, InstallPlacement::temporary, true, std::nullopt, true, {K::move}},
        {"move", true, InstallPlacement::elsewhere, false, std::nullopt, true, {K::move}},
        {"move, not writable", true, InstallPlacement::elsewhere, false, std::nullopt, false,
         {K::moveWithFileManager, std::nullopt, MoveBlocker::notWritable}},
        {"replace older", true, InstallPlacement::elsewhere, false, older, true, {K::replace, older}},
        {"older, not writable", true, InstallPlacement::elsewhere, false, older, false,
         {K::moveWithFileManager, std::nullopt, MoveBlocker::notWritable}},
        {"same build", true, InstallPlacement::elsewhere, false, same, true, {K::openInstalled, same}},
        {"same build, not writable", true, InstallPlacement::temporary, false, same, false, {K::openInstalled, same}},
        {"other program", true, InstallPlacement::elsewhere, false, other, true,
         {K::moveWithFileManager, std::nullopt, MoveBlocker::otherApp}},
        {"no identifier there", true, InstallPlacement::elsewhere, false, anonymous, true,
         {K::moveWithFileManager, std::nullopt, MoveBlocker::otherApp}},
    };
    for (const auto& c : cases) {
        const InstallOffer offer = InstallOffer::decide({c.release, c.placement, c.dontAsk, id, "10", c.installed, c.writable});
        EXPECT_EQ(offer, c.offer) << c.name;
    }
    // No identifier on either side is the same program.
    const InstallOffer unnamed = InstallOffer::decide(
        {true, InstallPlacement::elsewhere, false, std::nullopt, "10", InstalledApp{std::nullopt, "9", "1"}, true});
    EXPECT_EQ(unnamed.kind, K::replace);
    // "1.9" is older than "1.10" only by comparing digit runs by value.
    const InstallOffer dotted = InstallOffer::decide(
        {true, InstallPlacement::elsewhere, false, id, "1.10", InstalledApp{id, "1.9", "1"}, true});
    EXPECT_EQ(dotted.kind, K::replace);
}
