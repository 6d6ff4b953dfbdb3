#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace kivano {

// A Gregorian calendar in one time zone: the device's local time (which follows TZ) unless a
// zone is given.
struct TelemetryCalendar {
    std::optional<QTimeZone> zone;
    QDate date(const QDateTime& instant) const;
};

// Day strings "YYYY-MM-DD": today is taken in the device's time zone, while differences between
// two day strings are counted in UTC, so they are exact whatever the zone.
namespace TelemetryDay {

struct Components {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const Components&, const Components&) = default;
};

TelemetryCalendar deviceCalendar();
QString string(const QDateTime& instant, const TelemetryCalendar& calendar);
// Three ASCII-digit parts of 4, 2 and 2 characters, month 1...12, day 1...31.
std::optional<Components> components(const QString& text);
// Whole days from the first day to the second, negative when it lies before; none when either
// text names no real day.
std::optional<qint64> days(const QString& from, const QString& to);

} // namespace TelemetryDay

} // namespace kivano
