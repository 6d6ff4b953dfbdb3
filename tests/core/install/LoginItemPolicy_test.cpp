/*
 * Checks the rules for offering to start the program at login, with plain values in place of a
 * real login item. The status and eligibility gate the offer at first run; countsLaunch sorts
 * launches made by hand from the rest; and shouldReoffer weighs the launch count and earlier
 * answer held in a LoginItemRecord. FirstRunPlan is tested apart, as a value built from two
 * choices.
 */
#include "core/install/LoginItem.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

// Gives a record that differs from the default in its answer and launch count alone, so a test can
// change one more field and see the effect of that field.
LoginItemRecord declinedAfter(qint64 launches)
{
    LoginItemRecord record;
    record.firstRunAnswer = LoginItemRecord::Answer::declined;
    record.manualLaunches = launches;
    return record;
}

} // namespace

TEST(LoginItemStatus, RawValuesAndOff)
{
    // Waiting for approval is not off. The offers at first run and later are therefore both
    // withheld in that state, although a launch by hand still counts.
    const struct {
        LoginItemStatus status;
        const char* raw;
        bool off;
    } cases[] = {
        {LoginItemStatus::enabled, "enabled", false},
        {LoginItemStatus::notRegistered, "notRegistered", true},
        {LoginItemStatus::requiresApproval, "requiresApproval", false},
        {LoginItemStatus::notFound, "notFound", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoginItemStatuses::raw(c.status), c.raw);
        EXPECT_EQ(LoginItemStatuses::fromRaw(c.raw), c.status);
        EXPECT_EQ(LoginItemStatuses::isOff(c.status), c.off) << c.raw;
    }
    // The text is matched with its case, so a near miss gives no status instead of a guess.
    EXPECT_EQ(LoginItemStatuses::fromRaw("Enabled"), std::nullopt);
}

TEST(LoginItemPolicy, Eligibility)
{
    const auto apps = InstallPlacement::applications;
    // A copy in the applications folder needs either the feed or the qa flag; the third row has
    // neither and fails. The identifier must match in full and in case, so the ".beta" and
    // "Kivano" rows fail. The last row has both flags, which shows that they cannot make up for
    // the wrong placement.
    const struct {
        std::optional<QString> identifier;
        bool feed;
        InstallPlacement placement;
        bool qa;
        bool eligible;
    } cases[] = {
        {QString("ai.tamberlin.kivano"), true, apps, false, true},
        {QString("ai.tamberlin.kivano"), false, apps, true, true},
        {QString("ai.tamberlin.kivano"), false, apps, false, false},
        {QString("ai.tamberlin.kivano.beta"), true, apps, false, false},
        {QString("ai.tamberlin.Kivano"), true, apps, false, false},
        {std::nullopt, true, apps, false, false},
        {QString("ai.tamberlin.kivano"), true, InstallPlacement::elsewhere, false, false},
        {QString("ai.tamberlin.kivano"), true, InstallPlacement::temporary, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginItemPolicy::isEligible(c.identifier, c.feed, c.placement, c.qa), c.eligible)
            << c.identifier.value_or("(none)").toStdString();
    EXPECT_TRUE(LoginItemPolicy::offersAtFirstRun(true, LoginItemStatus::notFound));
    EXPECT_FALSE(LoginItemPolicy::offersAtFirstRun(true, LoginItemStatus::requiresApproval));
    EXPECT_FALSE(LoginItemPolicy::offersAtFirstRun(false, LoginItemStatus::notRegistered));
}

TEST(LoginItemPolicy, CountsLaunch)
{
    const auto off = LoginItemStatus::notRegistered;
    // The first row is the plain case that counts, and the rows after it change one condition
    // each. The build must equal the last one exactly: "10" against "10 " is treated like an
    // update, and no last build means a first launch.
    const struct {
        const char* name;
        LoginItemStatus status;
        bool asLoginItem;
        const char* build;
        std::optional<QString> lastBuild;
        bool firstRun;
        bool relaunching;
        bool counts;
    } cases[] = {
        {"by hand", off, false, "10", QString("10"), false, false, true},
        {"waiting for approval", LoginItemStatus::requiresApproval, false, "10", QString("10"), false, false, true},
        {"enabled", LoginItemStatus::enabled, false, "10", QString("10"), false, false, false},
        {"as login item", off, true, "10", QString("10"), false, false, false},
        {"first launch", off, false, "10", std::nullopt, false, false, false},
        {"after an update", off, false, "11", QString("10"), false, false, false},
        {"build differs in case", off, false, "10a", QString("10A"), false, false, false},
        {"build with a trailing blank", off, false, "10", QString("10 "), false, false, false},
        {"first-run panel", off, false, "10", QString("10"), true, false, false},
        {"relaunch", off, false, "10", QString("10"), false, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginItemPolicy::countsLaunch(c.status, c.asLoginItem, c.build, c.lastBuild, c.firstRun, c.relaunching),
                  c.counts)
            << c.name;
}

TEST(LoginItemPolicy, Reoffer)
{
    const auto off = LoginItemStatus::notFound;
    // The offer returns at the third launch by hand after a refusal: two are too few, three are
    // enough, and 40 still qualify.
    EXPECT_FALSE(LoginItemPolicy::shouldReoffer(true, off, declinedAfter(2)));
    EXPECT_TRUE(LoginItemPolicy::shouldReoffer(true, off, declinedAfter(3)));
    EXPECT_TRUE(LoginItemPolicy::shouldReoffer(true, off, declinedAfter(40)));
    EXPECT_FALSE(LoginItemPolicy::shouldReoffer(false, off, declinedAfter(3)));
    EXPECT_FALSE(LoginItemPolicy::shouldReoffer(true, LoginItemStatus::requiresApproval, declinedAfter(3)));

    // Five launches are above the threshold of three, so each refusal below comes from the one
    // field that was changed: another answer, no answer, a registration by the app, or a repeat
    // offer already shown.
    LoginItemRecord accepted = declinedAfter(5);
    accepted.firstRunAnswer = LoginItemRecord::Answer::accepted;
    LoginItemRecord unanswered = declinedAfter(5);
    unanswered.firstRunAnswer.reset();
    LoginItemRecord registered = declinedAfter(5);
    registered.registeredByApp = true;
    LoginItemRecord shown = declinedAfter(5);
    shown.reofferShown = true;
    for (const LoginItemRecord& record : {accepted, unanswered, registered, shown})
        EXPECT_FALSE(LoginItemPolicy::shouldReoffer(true, off, record));

    EXPECT_TRUE(LoginItemPolicy::isLegacyInstall(true, false));
    EXPECT_FALSE(LoginItemPolicy::isLegacyInstall(true, true));
    EXPECT_FALSE(LoginItemPolicy::isLegacyInstall(false, false));
}

TEST(FirstRunPlan, FromChoices)
{
    // Choosing nothing must equal a default plan, with no window. The first choice alone sets two
    // flags, and adding the second sets the third.
    EXPECT_EQ(FirstRunPlan::of(false, false), FirstRunPlan{});
    EXPECT_FALSE(FirstRunPlan::of(false, false).window);
    EXPECT_EQ(FirstRunPlan::of(true, false), (FirstRunPlan{true, true, false}));
    // Fails if the plan records that something was chosen but not which choice it was.
    EXPECT_NE(FirstRunPlan::of(true, false), FirstRunPlan::of(false, true));
    EXPECT_EQ(FirstRunPlan::of(true, true), (FirstRunPlan{true, true, true}));
}
