/*
 * Holds the consent rules for statistics and keeps the stored choice, notice mark and anonymous
 * identity in step. The notice is placed, timed and marked as shown, its answer changes the stored
 * state, and maySend() derives permission from the state, the mode and the notice mark. identity()
 * creates the ID on first use and writes to the store without checking permission, so call it
 * after maySend() has agreed.
 */
#include "core/install/TelemetryGate.h"

#include "core/install/TelemetryDay.h"

namespace kivano {

namespace TelemetryNoticeAnswers {

// A ticked box gives `send` under opt-in, where consent must be stored, and otherwise `ok`, which
// answer() leaves unrecorded.
TelemetryNoticeAnswer fromCheckbox(bool statisticsChecked, TelemetryMode mode)
{
    if (!statisticsChecked)
        return TelemetryNoticeAnswer::dontSend;
    return mode == TelemetryMode::optIn ? TelemetryNoticeAnswer::send : TelemetryNoticeAnswer::ok;
}

bool statisticsCheckedByDefault(TelemetryMode mode)
{
    return mode == TelemetryMode::defaultOn;
}

} // namespace TelemetryNoticeAnswers

namespace TelemetryNoticeTiming {

Decision decide(bool busy, bool unseen, bool toastVisible, bool appeared)
{
    if (busy)
        return Decision::hide;
    // Tested before the reasons to wait, so a toast cannot take back a notice that has already
    // appeared; `busy` still hides it.
    if (appeared)
        return Decision::show;
    if (unseen || toastVisible)
        return Decision::wait;
    return Decision::show;
}

} // namespace TelemetryNoticeTiming

namespace TelemetryGate {

namespace {

// A stored day that cannot be parsed counts as 0 days.
InstallAge ageSinceCohort(const QString& cohortDay, const QString& today)
{
    return installAge(TelemetryDay::days(cohortDay, today).value_or(0));
}

InstallAge startCohort(TelemetryStore& store, const QString& today)
{
    store.set(today.toStdString(), TelemetryKey::cohortDay);
    return InstallAge::d0;
}

} // namespace

bool maySend(TelemetryMode mode, TelemetryState state, bool noticeShown)
{
    switch (state) {
    case TelemetryState::allowed:
        return true;
    case TelemetryState::denied:
        return false;
    case TelemetryState::undecided:
        break;
    }
    // Undecided is enough only when statistics are on by default and the notice has been shown;
    // under opt-in it never is.
    return mode == TelemetryMode::defaultOn && noticeShown;
}

bool maySend(TelemetryMode mode, const TelemetryStore& store)
{
    return maySend(mode, store.state(), store.noticeShown());
}

bool needsNotice(const TelemetryStore& store)
{
    return !store.noticeShown() && store.state() == TelemetryState::undecided;
}

TelemetryNoticePlacement noticePlacement(const TelemetryStore& store, bool isFirstRun)
{
    if (!needsNotice(store))
        return TelemetryNoticePlacement::none;
    return isFirstRun ? TelemetryNoticePlacement::firstRunWindow : TelemetryNoticePlacement::standalone;
}

void noticeDidAppear(TelemetryStore& store, const QString& today)
{
    store.set(true, TelemetryKey::noticeShown);
    // Without an ID yet, the cohort starts on the day of the notice, and identity() takes it up
    // later. An existing ID keeps its own day.
    if (!store.anonymousID())
        store.set(today.toStdString(), TelemetryKey::cohortDay);
}

// `ok` stores nothing: the state stays undecided, and maySend() then rests on the mode and the
// notice mark.
void answer(TelemetryNoticeAnswer answer, TelemetryStore& store)
{
    if (answer == TelemetryNoticeAnswer::dontSend)
        turnOff(store);
    else if (answer == TelemetryNoticeAnswer::send)
        turnOn(store);
}

void turnOn(TelemetryStore& store)
{
    store.set(TelemetryKeys::text(TelemetryState::allowed).toStdString(), TelemetryKey::state);
}

void turnOff(TelemetryStore& store)
{
    store.set(TelemetryKeys::text(TelemetryState::denied).toStdString(), TelemetryKey::state);
    // `noticeShown` is left out on purpose of this list, so turning statistics off does not bring
    // the notice back. With the ID cleared, turning them on again leads identity() to make a new
    // one.
    for (TelemetryKey key : {TelemetryKey::anonymousID, TelemetryKey::cohortDay, TelemetryKey::day,
                             TelemetryKey::dayCount, TelemetryKey::runningDay})
        store.set(std::nullopt, key);
}

Identity identity(TelemetryStore& store, const QString& today, const std::function<QUuid()>& newID)
{
    if (const auto id = store.anonymousID()) {
        const auto cohort = store.cohortDay();
        return {*id, cohort ? ageSinceCohort(*cohort, today) : startCohort(store, today)};
    }
    const QString id = newID().toString(QUuid::WithoutBraces).toLower();
    // Must be read before the new ID is stored, or it would always be true. It tells a missing ID
    // from a stored value that anonymousID() does not accept.
    const bool hadAnything = store.value(TelemetryKey::anonymousID).has_value();
    store.set(id.toStdString(), TelemetryKey::anonymousID);
    const auto cohort = store.cohortDay();
    // A cohort day without any earlier ID is kept: notice on 2025-03-01 and first ID on 2025-03-04
    // give an age of 3 days. After an unusable ID the cohort restarts today.
    if (!hadAnything && cohort)
        return {id, ageSinceCohort(*cohort, today)};
    return {id, startCohort(store, today)};
}

} // namespace TelemetryGate

} // namespace kivano
