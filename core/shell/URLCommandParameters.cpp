#include "core/shell/URLCommandParameters.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kivano::URLCommandParameters {

namespace {

QString decoded(const QString& encoded)
{
    return QUrl::fromPercentEncoding(encoded.toUtf8());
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
    if (error != std::errc() || stop != end || !std::isfinite(result))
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
    // Compared as doubles first: a huge value must not reach an integer conversion.
    if (display < 1 || display > double(screenHeights.size()))
        return std::nullopt;
    const int index = int(display) - 1;
    const double screenHeight = screenHeights.at(index);
    return Region{index, QRectF(*x, screenHeight - *y - *height, *width, *height)};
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
