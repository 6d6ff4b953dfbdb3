/*
 * Converts instants to day strings and counts the days between such strings. The calendar matters
 * only when string() picks the day of an instant; days() parses both texts back through
 * components() and works on plain dates.
 */
#include "core/install/TelemetryDay.h"

#include <QStringList>

namespace kivano {

// The zone decides the day: 23:30 UTC on 1 March is already 2 March one hour further east.
QDate TelemetryCalendar::date(const QDateTime& instant) const
{
    return zone ? instant.toTimeZone(*zone).date() : instant.toLocalTime().date();
}

namespace TelemetryDay {

namespace {

// The exact length rules out signs and also bounds the value, so the sum cannot overflow at the
// lengths 4 and 2 used here.
std::optional<int> digits(const QString& part, qsizetype length)
{
    if (part.size() != length)
        return std::nullopt;
    int value = 0;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The real day a day string names; none for 2025-02-30 and the like.
std::optional<QDate> dayDate(const QString& text)
{
    const auto parts = components(text);
    if (!parts)
        return std::nullopt;
    const QDate date(parts->year, parts->month, parts->day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

TelemetryCalendar deviceCalendar()
{
    return {};
}

QString string(const QDateTime& instant, const TelemetryCalendar& calendar)
{
    const QDate date = calendar.date(instant);
    // An invalid date becomes "0000-00-00", which components() rejects for its month 0.
    const int year = date.isValid() ? date.year() : 0;
    const int month = date.isValid() ? date.month() : 0;
    const int day = date.isValid() ? date.day() : 0;
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

std::optional<Components> components(const QString& text)
{
    const QStringList parts = text.split(u'-');
    if (parts.size() != 3)
        return std::nullopt;
    const auto year = digits(parts[0], 4);
    const auto month = digits(parts[1], 2);
    const auto day = digits(parts[2], 2);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    return Components{*year, *month, *day};
}

std::optional<qint64> days(const QString& from, const QString& to)
{
    const auto start = dayDate(from);
    const auto end = dayDate(to);
    if (!start || !end)
        return std::nullopt;
    // Counts calendar dates without clock times, so daylight saving has no effect: 2025-02-27 to
    // 2025-03-01 is 2.
    return start->daysTo(*end);
}

} // namespace TelemetryDay

} // namespace kivano
