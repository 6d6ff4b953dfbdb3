/*
 * Keeps the stored record behind the login-item offers and holds the rules that decide when to
 * make them. A LoginItemRecord is read from the user defaults, handed to the policy functions as a
 * value and written back whole by save(). The policy functions store nothing themselves, so
 * raising the launch count or marking an offer as shown is left to their caller.
 */
#include "core/install/LoginItem.h"

namespace kivano {

namespace {

const QString kAnswerKey = QStringLiteral("loginItem.firstRunAnswer");
const QString kRegisteredKey = QStringLiteral("loginItem.registeredByApp");
const QString kLaunchesKey = QStringLiteral("loginItem.manualLaunches");
const QString kReofferKey = QStringLiteral("loginItem.reofferShown");
const QString kLastBuildKey = QStringLiteral("loginItem.lastBuild");
const QString kRelaunchingKey = QStringLiteral("loginItem.relaunching");

void setOrRemove(DefaultsAccess& defaults, const QString& key, const std::optional<QString>& value)
{
    if (value)
        defaults.set(key, value->toStdString());
    else
        defaults.remove(key);
}

} // namespace

// Compares against raw() so that the spellings stand in one place; the match is exact, including
// case. A new status must be added to this list as well as to the switch, or its text reads as
// none.
std::optional<LoginItemStatus> LoginItemStatuses::fromRaw(const QString& raw)
{
    for (LoginItemStatus status : {LoginItemStatus::enabled, LoginItemStatus::notRegistered,
                                   LoginItemStatus::requiresApproval, LoginItemStatus::notFound}) {
        if (LoginItemStatuses::raw(status) == raw)
            return status;
    }
    return std::nullopt;
}

QString LoginItemStatuses::raw(LoginItemStatus status)
{
    switch (status) {
    case LoginItemStatus::enabled:
        return QStringLiteral("enabled");
    case LoginItemStatus::notRegistered:
        return QStringLiteral("notRegistered");
    case LoginItemStatus::requiresApproval:
        return QStringLiteral("requiresApproval");
    case LoginItemStatus::notFound:
        break;
    }
    return QStringLiteral("notFound");
}

// The key constants above must stay in this source file and before this list: static objects are
// initialised in order of definition within one file. hasAnyKey() walks the list, so a new field's
// key belongs here too.
const QStringList LoginItemRecord::keys = {kAnswerKey, kRegisteredKey, kLaunchesKey, kReofferKey, kLastBuildKey,
                                           kRelaunchingKey};

LoginItemRecord LoginItemRecord::read(const DefaultsAccess& defaults)
{
    LoginItemRecord record;
    // Text other than the two known answers leaves `firstRunAnswer` empty, the same as no answer.
    const auto answer = defaults.stringFor(kAnswerKey);
    if (answer == QLatin1String("accepted"))
        record.firstRunAnswer = Answer::accepted;
    else if (answer == QLatin1String("declined"))
        record.firstRunAnswer = Answer::declined;
    record.registeredByApp = defaults.boolFor(kRegisteredKey);
    // A negative stored count is read as 0.
    record.manualLaunches = std::max<qint64>(defaults.integerFor(kLaunchesKey), 0);
    record.reofferShown = defaults.boolFor(kReofferKey);
    record.lastBuild = defaults.stringFor(kLastBuildKey);
    record.relaunching = defaults.boolFor(kRelaunchingKey);
    return record;
}

void LoginItemRecord::save(DefaultsAccess& defaults) const
{
    std::optional<QString> answer;
    if (firstRunAnswer)
        answer = *firstRunAnswer == Answer::accepted ? QStringLiteral("accepted") : QStringLiteral("declined");
    setOrRemove(defaults, kAnswerKey, answer);
    // The flags and the count are written even at their defaults, so saving an untouched record
    // still writes keys that hasAnyKey() looks for.
    defaults.set(kRegisteredKey, registeredByApp);
    defaults.set(kLaunchesKey, manualLaunches);
    defaults.set(kReofferKey, reofferShown);
    setOrRemove(defaults, kLastBuildKey, lastBuild);
    defaults.set(kRelaunchingKey, relaunching);
}

bool LoginItemRecord::hasAnyKey(const DefaultsAccess& defaults)
{
    return std::any_of(keys.cbegin(), keys.cend(), [&](const QString& key) { return defaults.hasValue(key); });
}

FirstRunPlan FirstRunPlan::of(bool offersLoginItem, bool offersStatistics)
{
    if (!offersLoginItem && !offersStatistics)
        return {};
    return {true, offersLoginItem, offersStatistics};
}

// An absent identifier never matches. `qaOverride` stands in for the update feed alone; the
// release identifier and the Applications folder are still required.
bool LoginItemPolicy::isEligible(const std::optional<QString>& bundleIdentifier, bool hasUpdateFeed,
                                 InstallPlacement placement, bool qaOverride)
{
    return bundleIdentifier == releaseIdentifier && (hasUpdateFeed || qaOverride)
        && placement == InstallPlacement::applications;
}

bool LoginItemPolicy::offersAtFirstRun(bool eligible, LoginItemStatus status)
{
    return eligible && LoginItemStatuses::isOff(status);
}

// The first launch of a changed build does not count: with `lastBuild` "11", build "12" is
// skipped, and it counts once "12" has been stored. Waiting for approval does count here, although
// isOff() treats it as on. `lastBuild` is tested before it is dereferenced.
bool LoginItemPolicy::countsLaunch(LoginItemStatus status, bool launchedAsLoginItem, const QString& build,
                                   const std::optional<QString>& lastBuild, bool showedFirstRunWindow, bool relaunching)
{
    return status != LoginItemStatus::enabled && !launchedAsLoginItem && lastBuild && build == *lastBuild
        && !showedFirstRunWindow && !relaunching;
}

// Needs an explicit "declined"; a missing answer is not enough. With the threshold at 3, a count
// of 2 gives false and 3 gives true. Once `registeredByApp` or `reofferShown` is set, the result
// stays false whatever the count.
bool LoginItemPolicy::shouldReoffer(bool eligible, LoginItemStatus status, const LoginItemRecord& record)
{
    return eligible && LoginItemStatuses::isOff(status) && record.firstRunAnswer == LoginItemRecord::Answer::declined
        && !record.registeredByApp && !record.reofferShown && record.manualLaunches >= kReofferLaunches;
}

// A record check made with hasAnyKey() has to come before the first save(), which writes keys and
// would make an old install look new.
bool LoginItemPolicy::isLegacyInstall(bool didShowWelcome, bool hasLoginItemRecord)
{
    return didShowWelcome && !hasLoginItemRecord;
}

} // namespace kivano
