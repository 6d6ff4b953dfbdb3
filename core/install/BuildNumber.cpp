/*
 * Decides which of two build numbers is older. Both are first read as 64-bit integers and compared
 * by value; if either is not one, both go as text through a comparison that takes runs of digits
 * as numbers. The text route has no limit on length, so it also covers numbers too large for the
 * integer route.
 */
#include "core/install/BuildNumber.h"

#include <limits>
#include <optional>

namespace kivano::BuildNumber {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

std::optional<qint64> integer(const QString& text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == QLatin1Char('-');
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || negative))
        i = 1;
    // Catches empty text as well as a sign with no digits after it.
    if (i == text.size())
        return std::nullopt;
    // Accumulated negatively, so the smallest value fits too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text.at(i)))
            return std::nullopt;
        const int digit = text.at(i).unicode() - '0';
        // Tests before multiplying, since signed overflow is undefined. With value
        // -922337203685477580, digit 8 passes and gives exactly the minimum, while for digit 9 the
        // bound becomes -922337203685477579 and the text is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is out
    // of range.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

// A run of digits by value, whatever its length: leading zeros dropped, then the longer run is
// the larger, then digit by digit.
int compareDigitRuns(QStringView a, QStringView b)
{
    // The last digit is kept, so "000" becomes "0" and equals any other zero.
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.sliced(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.sliced(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int numericCompare(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a.at(endA)))
                ++endA;
            while (endB < b.size() && isDigit(b.at(endB)))
                ++endB;
            // "1.9" against "1.10" reaches this with 9 and 10: the shorter run is smaller, so 1.9
            // comes first. Equal runs may differ in length, such as "01" and "1", which is why the
            // two positions advance separately.
            if (const int order = compareDigitRuns(QStringView(a).sliced(i, endA - i), QStringView(b).sliced(j, endB - j)))
                return order;
            i = endA;
            j = endB;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // All compared parts were equal, so the text with something left over is larger: "1.9" comes
    // before "1.9.1".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

bool isOlder(const QString& installed, const QString& running)
{
    const auto installedNumber = integer(installed);
    const auto runningNumber = integer(running);
    if (installedNumber && runningNumber)
        return *installedNumber < *runningNumber;
    return numericCompare(installed, running) < 0;
}

} // namespace kivano::BuildNumber
