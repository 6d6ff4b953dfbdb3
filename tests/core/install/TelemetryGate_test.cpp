/*
 * Checks when usage statistics may be sent and under which identity, over a store kept in memory.
 * The mode, stored decision and notice flag together decide maySend; showing the notice, answering
 * it or using a switch changes that stored state; and identity reads or creates the identifier and
 * cohort day that give the install age. Tests put raw JSON into store.values and read it through
 * the typed accessors, so damaged data is covered too. The checkbox and timing rules need no
 * store.
 */
#include "core/install/TelemetryGate.h"
#include "support/MemoryTelemetryStore.h"

#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::MemoryTelemetryStore;

namespace {

// QUuid keeps no letter case, so these capitals are gone in the stored text: the expected values
// below are in lower case and without braces.
QUuid fixedID()
{
    return QUuid("{ABCDEF01-2345-4678-9ABC-DEF012345678}");
}

} // namespace

TEST(TelemetryGate, MaySendTable)
{
    using enum TelemetryState;
    // A stored decision settles the matter in both modes: allowed sends without a notice, and
    // denied blocks even after one. The undecided state sends only when the mode is defaultOn and
    // the notice has been shown.
    const struct {
        TelemetryMode mode;
        TelemetryState state;
        bool shown;
        bool may;
    } cases[] = {
        {TelemetryMode::defaultOn, undecided, false, false}, {TelemetryMode::defaultOn, undecided, true, true},
        {TelemetryMode::optIn, undecided, true, false},      {TelemetryMode::optIn, allowed, false, true},
        {TelemetryMode::defaultOn, allowed, false, true},    {TelemetryMode::defaultOn, denied, true, false},
        {TelemetryMode::optIn, denied, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelemetryGate::maySend(c.mode, c.state, c.shown), c.may)
            << int(c.mode) << " " << int(c.state) << " " << c.shown;
}

TEST(TelemetryGate, StoredValuesReadWithFixedRules)
{
    MemoryTelemetryStore store;
    EXPECT_EQ(store.state(), TelemetryState::undecided);
    EXPECT_FALSE(store.noticeShown());
    EXPECT_EQ(store.dayCount(), 0);

    // The text must match exactly. Another spelling or a value of another type reads as undecided,
    // the same as an empty store.
    const std::pair<nlohmann::json, TelemetryState> states[] = {
        {"allowed", TelemetryState::allowed}, {"denied", TelemetryState::denied}, {"Allowed", TelemetryState::undecided},
        {"DENIED", TelemetryState::undecided}, {true, TelemetryState::undecided}};
    for (const auto& [stored, state] : states) {
        store.values[TelemetryKey::state] = stored;
        EXPECT_EQ(store.state(), state) << stored.dump();
    }

    // The number 1 is not taken for a JSON true.
    store.values[TelemetryKey::noticeShown] = 1;
    EXPECT_FALSE(store.noticeShown());
    // Both type and range are checked: -3 and the text "7" each read as 0, while the number 7 is
    // kept.
    store.values[TelemetryKey::dayCount] = -3;
    EXPECT_EQ(store.dayCount(), 0);
    store.values[TelemetryKey::dayCount] = "7";
    EXPECT_EQ(store.dayCount(), 0);
    store.values[TelemetryKey::dayCount] = 7;
    EXPECT_EQ(store.dayCount(), 7);

    // Capitals are accepted and returned unchanged. Braces, a letter that is not a hexadecimal
    // digit, or a wrong length make the identifier count as absent.
    store.values[TelemetryKey::anonymousID] = "ABCDEF01-2345-4678-9ABC-DEF012345678";
    EXPECT_EQ(store.anonymousID(), "ABCDEF01-2345-4678-9ABC-DEF012345678");
    for (const char* bad : {"{abcdef01-2345-4678-9abc-def012345678}", "abcdef01-2345-4678-9abc-def01234567g", "x"}) {
        store.values[TelemetryKey::anonymousID] = bad;
        EXPECT_FALSE(store.anonymousID()) << bad;
    }
    // February has no 30th, but the accessor checks the shape alone. The identity test below shows
    // what follows: such a day is kept and the install age is d0.
    store.values[TelemetryKey::cohortDay] = "2025-02-30"; // right form passes
    EXPECT_EQ(store.cohortDay(), "2025-02-30");
    store.values[TelemetryKey::runningDay] = "2025-2-03";
    EXPECT_FALSE(store.runningDay());
}

TEST(TelemetryGate, NoticeConsentAndSwitching)
{
    MemoryTelemetryStore fresh;
    EXPECT_FALSE(TelemetryGate::maySend(TelemetryMode::defaultOn, fresh));
    EXPECT_EQ(TelemetryGate::noticePlacement(fresh, true), TelemetryNoticePlacement::firstRunWindow);
    EXPECT_EQ(TelemetryGate::noticePlacement(fresh, false), TelemetryNoticePlacement::standalone);
    // Appearing is enough to open sending in the defaultOn mode, before any answer. It also stores
    // the day as the start of the cohort, and no second notice is placed.
    TelemetryGate::noticeDidAppear(fresh, "2025-03-07");
    EXPECT_TRUE(TelemetryGate::maySend(TelemetryMode::defaultOn, fresh));
    EXPECT_FALSE(TelemetryGate::maySend(TelemetryMode::optIn, fresh));
    EXPECT_EQ(fresh.cohortDay(), "2025-03-07");
    EXPECT_EQ(TelemetryGate::noticePlacement(fresh, false), TelemetryNoticePlacement::none);

    // Neither ok nor details records consent, so the optIn mode stays closed until the answer is
    // send.
    TelemetryGate::answer(TelemetryNoticeAnswer::ok, fresh);
    TelemetryGate::answer(TelemetryNoticeAnswer::details, fresh);
    EXPECT_FALSE(TelemetryGate::maySend(TelemetryMode::optIn, fresh));
    TelemetryGate::answer(TelemetryNoticeAnswer::send, fresh);
    EXPECT_TRUE(TelemetryGate::maySend(TelemetryMode::optIn, fresh));

    // A switch made before any notice also settles the placement.
    MemoryTelemetryStore switched;
    TelemetryGate::turnOn(switched);
    EXPECT_EQ(TelemetryGate::noticePlacement(switched, false), TelemetryNoticePlacement::none);

    // With an identity, a later notice keeps the cohort day.
    MemoryTelemetryStore known;
    known.values[TelemetryKey::anonymousID] = "abcdef01-2345-4678-9abc-def012345678";
    known.values[TelemetryKey::cohortDay] = "2025-01-01";
    TelemetryGate::noticeDidAppear(known, "2025-03-07");
    EXPECT_EQ(known.cohortDay(), "2025-01-01");
}

TEST(TelemetryGate, TurnOffForgetsTheIdentityAndTurnOnStartsANewOne)
{
    MemoryTelemetryStore store;
    TelemetryGate::noticeDidAppear(store, "2025-03-01");
    // Fills the keys that a period of use would leave, so the refusal has something to remove. The
    // cohort day is already there from the notice.
    for (TelemetryKey key : {TelemetryKey::anonymousID, TelemetryKey::day, TelemetryKey::runningDay})
        store.values[key] = key == TelemetryKey::anonymousID ? "abcdef01-2345-4678-9abc-def012345678" : "2025-03-05";
    store.values[TelemetryKey::dayCount] = 4;

    TelemetryGate::answer(TelemetryNoticeAnswer::dontSend, store);
    EXPECT_EQ(store.state(), TelemetryState::denied);
    EXPECT_TRUE(store.noticeShown());
    // The refusal and the notice flag must outlive this cleaning, otherwise the choice would be
    // lost and the notice would come back.
    for (TelemetryKey key : {TelemetryKey::anonymousID, TelemetryKey::cohortDay, TelemetryKey::day,
                             TelemetryKey::dayCount, TelemetryKey::runningDay})
        EXPECT_FALSE(store.value(key)) << TelemetryKeys::text(key).toStdString();
    EXPECT_FALSE(TelemetryGate::maySend(TelemetryMode::defaultOn, store));

    // With the old keys gone, identity takes the path for an empty store: it makes a new
    // identifier and starts the cohort on the day passed in, not on the earlier 2025-03-01.
    TelemetryGate::turnOn(store);
    const auto identity = TelemetryGate::identity(store, "2025-03-09", fixedID);
    EXPECT_EQ(identity.distinctID, "abcdef01-2345-4678-9abc-def012345678");
    EXPECT_EQ(identity.installAge, InstallAge::d0);
    EXPECT_EQ(store.cohortDay(), "2025-03-09");
}

TEST(TelemetryGate, IdentityAndInstallAge)
{
    // Ages are counted up to 2025-03-09. From 2025-03-01 that is 8 days, hence d7_13; from
    // 2025-02-01 it is 36 days, hence d30_plus. A missing identifier keeps the cohort day left by
    // the notice, but a damaged one restarts it, since that day belonged to an identity that can
    // no longer be read.
    const struct {
        const char* label;
        std::optional<nlohmann::json> id;
        std::optional<const char*> cohort;
        const char* distinct; // "new" for the fresh identifier
        InstallAge age;
        const char* cohortAfter;
    } cases[] = {
        {"stored id, cohort 8 days back", "11111111-2222-4333-8444-555555555555", "2025-03-01",
         "11111111-2222-4333-8444-555555555555", InstallAge::d7_13, "2025-03-01"},
        {"stored id, cohort in the future", "11111111-2222-4333-8444-555555555555", "2025-04-01",
         "11111111-2222-4333-8444-555555555555", InstallAge::d0, "2025-04-01"},
        {"stored id, cohort names no day", "11111111-2222-4333-8444-555555555555", "2025-02-30",
         "11111111-2222-4333-8444-555555555555", InstallAge::d0, "2025-02-30"},
        {"stored id, no cohort", "11111111-2222-4333-8444-555555555555", std::nullopt,
         "11111111-2222-4333-8444-555555555555", InstallAge::d0, "2025-03-09"},
        {"nothing stored, cohort from the notice", std::nullopt, "2025-02-01", "new", InstallAge::d30_plus, "2025-02-01"},
        {"nothing stored, no cohort", std::nullopt, std::nullopt, "new", InstallAge::d0, "2025-03-09"},
        {"damaged id restarts the cohort", "not-a-uuid", "2025-02-01", "new", InstallAge::d0, "2025-03-09"},
        {"id of the wrong type restarts the cohort", 17, "2025-02-01", "new", InstallAge::d0, "2025-03-09"},
    };
    for (const auto& c : cases) {
        MemoryTelemetryStore store;
        if (c.id)
            store.values[TelemetryKey::anonymousID] = *c.id;
        if (c.cohort)
            store.values[TelemetryKey::cohortDay] = *c.cohort;
        const auto identity = TelemetryGate::identity(store, "2025-03-09", fixedID);
        const QString expected = QString(c.distinct) == "new" ? "abcdef01-2345-4678-9abc-def012345678" : c.distinct;
        EXPECT_EQ(identity.distinctID, expected) << c.label;
        EXPECT_EQ(identity.installAge, c.age) << c.label;
        // A new identifier must also be written back, or the next call would make another one.
        EXPECT_EQ(store.anonymousID(), expected) << c.label;
        EXPECT_EQ(store.cohortDay(), c.cohortAfter) << c.label;
    }
}

TEST(TelemetryGate, CheckboxAnswersAndNoticeTiming)
{
    using enum TelemetryNoticeAnswer;
    // A ticked box means ok where sending is on by default, which leaves the decision open, but
    // send where consent is required. An empty box refuses in both modes.
    EXPECT_EQ(TelemetryNoticeAnswers::fromCheckbox(true, TelemetryMode::defaultOn), ok);
    EXPECT_EQ(TelemetryNoticeAnswers::fromCheckbox(false, TelemetryMode::defaultOn), dontSend);
    EXPECT_EQ(TelemetryNoticeAnswers::fromCheckbox(true, TelemetryMode::optIn), send);
    EXPECT_EQ(TelemetryNoticeAnswers::fromCheckbox(false, TelemetryMode::optIn), dontSend);
    EXPECT_TRUE(TelemetryNoticeAnswers::statisticsCheckedByDefault(TelemetryMode::defaultOn));
    EXPECT_FALSE(TelemetryNoticeAnswers::statisticsCheckedByDefault(TelemetryMode::optIn));

    using enum TelemetryNoticeTiming::Decision;
    // Busy hides the notice even if it has already appeared. Otherwise unseen and toast only delay
    // a notice that has not appeared yet; one already on screen stays.
    const struct {
        bool busy, unseen, toast, appeared;
        TelemetryNoticeTiming::Decision decision;
    } cases[] = {
        {true, false, false, true, hide},   {true, false, false, false, hide}, {false, true, false, true, show},
        {false, false, true, true, show},   {false, false, true, false, wait}, {false, true, false, false, wait},
        {false, false, false, false, show},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelemetryNoticeTiming::decide(c.busy, c.unseen, c.toast, c.appeared), c.decision)
            << c.busy << c.unseen << c.toast << c.appeared;
}
