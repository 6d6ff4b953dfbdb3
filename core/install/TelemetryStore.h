#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace kivano {

enum class TelemetryState { undecided, allowed, denied };

// The seven stored usage-statistics values, in this order.
enum class TelemetryKey { state, noticeShown, anonymousID, cohortDay, day, dayCount, runningDay };

namespace TelemetryKeys {
inline constexpr TelemetryKey all[] = {TelemetryKey::state,    TelemetryKey::noticeShown, TelemetryKey::anonymousID,
                                       TelemetryKey::cohortDay, TelemetryKey::day,        TelemetryKey::dayCount,
                                       TelemetryKey::runningDay};
// "telemetryState", "telemetryNoticeShown", ...
QString text(TelemetryKey key);
QString text(TelemetryState state);
} // namespace TelemetryKeys

// Where the usage-statistics values live. Implementations only keep values; the accessors read
// them with fixed rules, so a missing or damaged value reads as its default and never fails.
class TelemetryStore {
public:
    virtual ~TelemetryStore() = default;
    virtual std::optional<nlohmann::json> value(TelemetryKey key) const = 0;
    // None removes the key. False when the value could not be stored; the one kept before stays.
    virtual bool set(const std::optional<nlohmann::json>& value, TelemetryKey key) = 0;

    TelemetryState state() const;
    bool noticeShown() const;
    // The stored text when it is a UUID (either case), as stored.
    std::optional<QString> anonymousID() const;
    std::optional<QString> cohortDay() const;
    std::optional<QString> countedDay() const;
    std::optional<QString> runningDay() const;
    // Negative or non-integer values read as 0.
    qint64 dayCount() const;

private:
    std::optional<QString> text(TelemetryKey key) const;
    std::optional<QString> dayString(TelemetryKey key) const;
};

} // namespace kivano
