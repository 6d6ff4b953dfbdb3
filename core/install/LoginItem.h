#pragma once

#include "core/foundation/DefaultsAccess.h"
#include "core/install/InstallOffer.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kivano {

// The program's registration as a login item.
enum class LoginItemStatus { enabled, notRegistered, requiresApproval, notFound };

namespace LoginItemStatuses {
std::optional<LoginItemStatus> fromRaw(const QString& raw);
QString raw(LoginItemStatus status);
// Not registered, or registered but broken. Waiting for approval counts as on.
inline bool isOff(LoginItemStatus status)
{
    return status == LoginItemStatus::notRegistered || status == LoginItemStatus::notFound;
}
} // namespace LoginItemStatuses

// The answers and launch count behind the login-item offers, one user default each.
struct LoginItemRecord {
    enum class Answer { accepted, declined };

    static const QStringList keys;

    std::optional<Answer> firstRunAnswer;
    // The program registered the login item itself at least once; never set back.
    bool registeredByApp = false;
    qint64 manualLaunches = 0;
    bool reofferShown = false;
    std::optional<QString> lastBuild;
    // The next launch is the program relaunching itself.
    bool relaunching = false;

    static LoginItemRecord read(const DefaultsAccess& defaults);
    // Writes every field; an absent answer or build removes its key.
    void save(DefaultsAccess& defaults) const;
    static bool hasAnyKey(const DefaultsAccess& defaults);
    friend bool operator==(const LoginItemRecord&, const LoginItemRecord&) = default;
};

// What the first launch shows: the first-run panel with its choices, or only the welcome toast.
struct FirstRunPlan {
    bool window = false;
    bool loginItem = false;
    bool statistics = false;

    static FirstRunPlan of(bool offersLoginItem, bool offersStatistics);
    friend bool operator==(const FirstRunPlan&, const FirstRunPlan&) = default;
};

namespace LoginItemPolicy {
// Counted launches by hand after which the login item is offered once more.
constexpr qint64 kReofferLaunches = 3;
inline const QString releaseIdentifier = QStringLiteral("ai.tamberlin.kivano");

bool isEligible(const std::optional<QString>& bundleIdentifier, bool hasUpdateFeed, InstallPlacement placement,
                bool qaOverride);
bool offersAtFirstRun(bool eligible, LoginItemStatus status);
bool countsLaunch(LoginItemStatus status, bool launchedAsLoginItem, const QString& build,
                  const std::optional<QString>& lastBuild, bool showedFirstRunWindow, bool relaunching);
bool shouldReoffer(bool eligible, LoginItemStatus status, const LoginItemRecord& record);
// The welcome was shown before the record existed: an install older than the login-item offer.
bool isLegacyInstall(bool didShowWelcome, bool hasLoginItemRecord);
} // namespace LoginItemPolicy

} // namespace kivano
