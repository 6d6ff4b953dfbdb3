#include "core/shell/URLCommandParameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace kivano::URLCommandParameters {

namespace {

QString decoded(const QString& encoded)
{
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// A well-formed number too large or too small for a double, read as the C library reads it: an
// infinity or a zero of its sign. Its decimal order (the power of ten of its first significant
// digit plus its exponent) is far above zero when it is too large and far below when too small.
double outOfRange(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    const size_t e = std::min(text.find_first_of("eE"), text.size());
    long long exponent = 0;
    if (e < text.size()) {
        std::string_view digits = text.substr(e + 1);
        const bool below = digits.starts_with('-');
        if (below || digits.starts_with('+'))
            digits.remove_prefix(1);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc())
            exponent = std::numeric_limits<int>::max();
        if (below)
            exponent = -exponent;
    }
    const std::string_view mantissa = text.substr(0, e);
    const auto point = qsizetype(std::min(mantissa.find('.'), mantissa.size()));
    const auto first = qsizetype(mantissa.find_first_of("123456789"));
    const qsizetype power = first < point ? point - first - 1 : point - first;
    const double magnitude = power + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// The part of [top, top + height] that lies between 0 and `limit`, as (top, height).
std::pair<double, double> clamped(double top, double height, double limit)
{
    const double from = std::clamp(std::min(top, top + height), 0.0, limit);
    const double to = std::clamp(std::max(top, top + height), 0.0, limit);
    return {from, to - from};
}

} // namespace

QList<Item> items(const QUrl& url)
{
    QList<Item> list;
    if (!url.hasQuery())
        return list;
    for (const QString& part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 0)
            list.append(Item{decoded(part), std::nullopt});
        else
            list.append(Item{decoded(part.left(equals)), decoded(part.mid(equals + 1))});
    }
    return list;
}

QSet<QString> names(const QList<Item>& items)
{
    QSet<QString> set;
    for (const Item& item : items)
        set.insert(item.name);
    return set;
}

std::optional<QString> value(const QList<Item>& items, const QString& name)
{
    for (const Item& item : items) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

std::optional<double> number(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    const QByteArray text = value->toUtf8();
    const char* const end = text.constData() + text.size();
    double result = 0;
    const auto [stop, error] = std::from_chars(text.constData(), end, result);
    if (stop != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return outOfRange(std::string_view(text.constData(), text.size()));
    if (error != std::errc())
        return std::nullopt;
    return result;
}

std::optional<Region> region(const QList<Item>& items, const QList<double>& screenHeights)
{
    const auto x = number(value(items, QStringLiteral("x")));
    const auto y = number(value(items, QStringLiteral("y")));
    const auto width = number(value(items, QStringLiteral("width")));
    const auto height = number(value(items, QStringLiteral("height")));
    if (!x || !y || !width || !height)
        return std::nullopt;
    const double display = std::trunc(number(value(items, QStringLiteral("display"))).value_or(1));
    // Compared as doubles first, and so that "nan" fails: only a whole display number within the
    // list may reach an integer conversion.
    if (!(display >= 1 && display <= double(screenHeights.size())))
        return std::nullopt;
    const int index = int(display) - 1;
    const double screenHeight = screenHeights.at(index);
    // Kept within the screen's height before it is flipped: a side of 1e300 would swallow the
    // height in the subtraction. The recorder clips the same way, so no region changes but those.
    const auto [top, rowHeight] = clamped(*y, *height, screenHeight);
    return Region{index, QRectF(*x, screenHeight - top - rowHeight, *width, rowHeight)};
}

std::optional<QString> filePath(const QString& value, const QString& home)
{
    QString path = value;
    if (path == QLatin1String("~"))
        path = home;
    else if (path.startsWith(QLatin1String("~/")))
        path = home + path.mid(1);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

} // namespace kivano::URLCommandParameters
