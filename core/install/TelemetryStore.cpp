/*
 * Reads the raw JSON values an implementation returns and turns them into typed ones. Each
 * accessor checks the JSON type before it extracts, because a mismatched get would throw; the day
 * and identity texts must also have the right form. A value that fails a check is treated like a
 * missing one, and nothing is written back.
 */
#include "core/install/TelemetryStore.h"

#include "core/install/TelemetryDay.h"

namespace kivano {

namespace {

// 8-4-4-4-12 hexadecimal digits, either case.
bool isUUIDText(const QString& text)
{
    // The exact length comes first, so the loop only has to check what stands at each position:
    // dashes at 8, 13, 18 and 23, hexadecimal digits elsewhere. Braces around the text make it too
    // long and fail.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

} // namespace

namespace TelemetryKeys {

QString text(TelemetryKey key)
{
    // Indexed by the enum's value: a key added or moved in TelemetryKey needs the same change
    // here, or values would be read under another key's name.
    static const char* const texts[] = {"telemetryState", "telemetryNoticeShown", "telemetryAnonymousID",
                                        "telemetryCohortDay", "telemetryDay", "telemetryDayCount",
                                        "telemetryRunningDay"};
    return QString::fromLatin1(texts[int(key)]);
}

QString text(TelemetryState state)
{
    static const char* const texts[] = {"undecided", "allowed", "denied"};
    return QString::fromLatin1(texts[int(state)]);
}

} // namespace TelemetryKeys

std::optional<QString> TelemetryStore::text(TelemetryKey key) const
{
    const auto stored = value(key);
    if (!stored || !stored->is_string())
        return std::nullopt;
    return QString::fromStdString(stored->get<std::string>());
}

// Text that TelemetryDay can't split into a date counts as no day, so it never equals today's
// string in the queue's comparisons.
std::optional<QString> TelemetryStore::dayString(TelemetryKey key) const
{
    auto day = text(key);
    if (!day || !TelemetryDay::components(*day))
        return std::nullopt;
    return day;
}

TelemetryState TelemetryStore::state() const
{
    // The match is exact. Missing or unknown text reads as undecided, so damage is never taken for
    // consent.
    const auto stored = text(TelemetryKey::state);
    for (TelemetryState state : {TelemetryState::allowed, TelemetryState::denied}) {
        if (stored == TelemetryKeys::text(state))
            return state;
    }
    return TelemetryState::undecided;
}

bool TelemetryStore::noticeShown() const
{
    const auto stored = value(TelemetryKey::noticeShown);
    // Only a JSON true counts; the number 1 or the text "true" reads as not shown.
    return stored && stored->is_boolean() && stored->get<bool>();
}

std::optional<QString> TelemetryStore::anonymousID() const
{
    auto id = text(TelemetryKey::anonymousID);
    if (!id || !isUUIDText(*id))
        return std::nullopt;
    return id;
}

std::optional<QString> TelemetryStore::cohortDay() const
{
    return dayString(TelemetryKey::cohortDay);
}

std::optional<QString> TelemetryStore::countedDay() const
{
    return dayString(TelemetryKey::day);
}

std::optional<QString> TelemetryStore::runningDay() const
{
    return dayString(TelemetryKey::runningDay);
}

qint64 TelemetryStore::dayCount() const
{
    const auto stored = value(TelemetryKey::dayCount);
    // A float such as 3.0 is not an integer here and reads as 0.
    if (!stored || !stored->is_number_integer())
        return 0;
    return std::max<qint64>(0, stored->get<qint64>());
}

} // namespace kivano
