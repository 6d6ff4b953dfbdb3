/*
 * Turns the values of a usage record into their fixed texts and coarse buckets, and builds the
 * properties one run shares. Free-form input is narrowed on the way: a version must pass
 * isVersion, a localization becomes one of two languages, and a day count becomes one of five
 * ranges. Input that doesn't fit gets a fallback value instead of an error.
 */
#include "core/install/TelemetryRecord.h"

#include <QStringList>

namespace kivano {

namespace {

// Only ASCII 0 to 9 count, so digits of other scripts fail. Empty text fails as well, which is how
// isVersion refuses "1..0".
bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

namespace TelemetryText {

QString of(TelemetryLoginItem value)
{
    switch (value) {
    case TelemetryLoginItem::on:
        return QStringLiteral("on");
    case TelemetryLoginItem::off:
        return QStringLiteral("off");
    case TelemetryLoginItem::needsApproval:
        break;
    }
    return QStringLiteral("needs_approval");
}

QString of(TelemetryLocale value)
{
    return value == TelemetryLocale::ko ? QStringLiteral("ko") : QStringLiteral("en");
}

QString of(InstallAge value)
{
    // Indexed by the enum's value, so the order must match InstallAge.
    static const char* const texts[] = {"d0", "d1_6", "d7_13", "d14_29", "d30_plus"};
    return QString::fromLatin1(texts[int(value)]);
}

} // namespace TelemetryText

TelemetryLocale telemetryLocale(const std::optional<QString>& localization)
{
    return localization && localization->startsWith(QLatin1String("ko")) ? TelemetryLocale::ko : TelemetryLocale::en;
}

InstallAge installAge(qint64 days)
{
    // A negative count, as when the clock was set back, lands in d0 too. Each bound is inclusive:
    // 6 gives d1_6 and 7 gives d7_13.
    if (days <= 0)
        return InstallAge::d0;
    if (days <= 6)
        return InstallAge::d1_6;
    if (days <= 13)
        return InstallAge::d7_13;
    if (days <= 29)
        return InstallAge::d14_29;
    return InstallAge::d30_plus;
}

QString TelemetryEvent::name() const
{
    return isAppRunning() ? QStringLiteral("app_running") : QStringLiteral("app_opened");
}

TelemetryCommon TelemetryCommon::make(const std::optional<QString>& appVersion, DesktopChannel channel, int osMajor,
                                      const std::optional<QString>& localization, bool isTest)
{
    const bool known = appVersion && isVersion(*appVersion);
    return {known ? *appVersion : QString::fromLatin1(unknownVersion), channel, osMajor, telemetryLocale(localization),
            isTest};
}

bool TelemetryCommon::isVersion(const QString& text)
{
    if (text.isEmpty() || text.size() > 32)
        return false;
    // For "1.4.0-beta.2" the dash is at 5, so the core is "1.4.0" and the suffix splits into
    // "beta" and "2". Text after a second dash stays in the suffix and fails the digit test.
    const qsizetype dash = text.indexOf(u'-');
    const QString core = dash < 0 ? text : text.left(dash);
    const QStringList parts = core.split(u'.');
    if (parts.size() != 3)
        return false;
    for (const QString& part : parts) {
        if (!isDigits(part))
            return false;
    }
    if (dash < 0)
        return true;
    const QStringList suffix = text.mid(dash + 1).split(u'.');
    return suffix.size() == 2 && suffix[0] == QLatin1String("beta") && isDigits(suffix[1]);
}

int TelemetryCommon::osMajorOf(const std::optional<QString>& versionID)
{
    if (!versionID)
        return 0;
    const QString major = versionID->section(u'.', 0, 0);
    // Nine digits at most always fit an int. "24.04" gives 24, a plain "24" gives 24, and a word
    // gives 0.
    if (!isDigits(major) || major.size() > 9)
        return 0;
    return major.toInt();
}

} // namespace kivano
