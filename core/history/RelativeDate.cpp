/*
 * Words the distance between two moments as a count of one unit. The sign of the difference picks
 * past or future, its size picks the largest unit that fits at least once, and the language picks
 * the word order and the unit's name.
 */
#include "core/history/RelativeDate.h"

#include <array>
#include <cmath>

namespace kivano {

namespace {

struct Unit {
    double seconds;
    const char* korean;
    const char* english;    // one
    const char* englishMany;
};

// Largest first.
constexpr std::array<Unit, 7> kUnits{{
    {365 * 86400.0, "년", "yr.", "yr."},
    {30 * 86400.0, "개월", "mo.", "mo."},
    {7 * 86400.0, "주", "wk.", "wk."},
    {86400.0, "일", "day", "days"},
    {3600.0, "시간", "hr.", "hr."},
    {60.0, "분", "min.", "min."},
    {1.0, "초", "sec.", "sec."},
}};

} // namespace

QString RelativeDate::text(Date then, Date now, Language language)
{
    const double difference = now.secondsSinceReferenceDate - then.secondsSinceReferenceDate;
    // Written as a negation so that equal moments, and a NaN difference, count as past.
    const bool past = !(difference < 0);
    // Beyond any sensible age (or not a number at all) the count stops at a billion years.
    const double magnitude = std::isfinite(difference) ? std::min(std::fabs(difference), 3.2e16) : 0;
    // Seconds are the fallback when no unit fits, so less than one second reads "0 sec. ago".
    const Unit* unit = &kUnits.back();
    for (const Unit& candidate : kUnits) {
        if (magnitude >= candidate.seconds) {
            // The table runs from largest to smallest, so the first match is the largest unit;
            // another order would name the wrong one.
            unit = &candidate;
            break;
        }
    }
    // Rounds down: 100000 seconds is 1.16 days and reads "1 day ago".
    const auto count = qint64(std::floor(magnitude / unit->seconds));
    if (language == Language::korean)
        return QStringLiteral("%1%2 %3").arg(count).arg(QString::fromUtf8(unit->korean), past ? QStringLiteral("전") : QStringLiteral("후"));
    const QString words = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit->english : unit->englishMany));
    return past ? words + QStringLiteral(" ago") : QStringLiteral("in ") + words;
}

} // namespace kivano
