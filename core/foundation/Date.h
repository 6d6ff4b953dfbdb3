#pragma once

#include <QDateTime>
#include <compare>

namespace kivano {

// An instant as seconds (with fraction) since 1 January 2001 00:00:00 UTC: the form every
// stored record uses, kept as the double itself so a record compares equal after a reload.
struct Date {
    double secondsSinceReferenceDate = 0;

    static constexpr qint64 kReferenceUnixSeconds = 978307200;

    static Date fromDateTime(const QDateTime& dateTime)
    {
        return {double(dateTime.toMSecsSinceEpoch()) / 1000.0 - double(kReferenceUnixSeconds)};
    }
    QDateTime toDateTime() const
    {
        return QDateTime::fromMSecsSinceEpoch(
            qint64((secondsSinceReferenceDate + double(kReferenceUnixSeconds)) * 1000.0), Qt::UTC);
    }
    Date addingSeconds(double seconds) const { return {secondsSinceReferenceDate + seconds}; }

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date& a, const Date& b)
    {
        return a.secondsSinceReferenceDate <=> b.secondsSinceReferenceDate;
    }
};

} // namespace kivano
