/*
 * Builds the strings of a history cell from a capture record, with the language, locale and
 * translated words passed in by the caller. No state is kept between calls. The caption and info
 * lines are made separately, and the accessibility label joins such finished lines instead of
 * reading the record again.
 */
#include "core/history/HistoryCellText.h"

#include <cmath>

namespace kivano {

namespace {

// A length in points as a whole number with the locale's grouping.
QString number(double points, const QLocale& locale)
{
    // The bound keeps the conversion to qint64 below defined: NaN, infinities and huge values show
    // as "0" instead.
    if (!std::isfinite(points) || std::fabs(points) >= 9.0e15)
        return QStringLiteral("0");
    // Truncated, not rounded, so 1440.9 points shows as 1,440 in a locale that groups with commas.
    return locale.toString(qint64(std::trunc(points)));
}

const QString kJoin = QStringLiteral(" · ");

} // namespace

QString HistoryCellText::caption(const CaptureItem& item, Date now, RelativeDate::Language language)
{
    QString text = RelativeDate::text(item.createdAt, now, language);
    if (item.sourceApp)
        text += kJoin + *item.sourceApp;
    return text;
}

QString HistoryCellText::info(const CaptureItem& item, const QLocale& locale, const Words& words)
{
    switch (item.kind()) {
    case CaptureItem::Kind::text:
        return words.text;
    case CaptureItem::Kind::link:
        return words.link;
    default:
        break;
    }
    const QString size = number(item.pointWidth(), locale) + QStringLiteral("×") + number(item.pointHeight(), locale);
    if (item.duration)
        return CaptureItem::formatDuration(*item.duration) + kJoin + size;
    return size;
}

QString HistoryCellText::durationBadge(const CaptureItem& item)
{
    // Every kind other than video gets the GIF prefix, so the caller decides which captures carry
    // a badge at all.
    const QString prefix = item.kind() == CaptureItem::Kind::video ? QStringLiteral("▶ ") : QStringLiteral("GIF ");
    return item.duration ? prefix + CaptureItem::formatDuration(*item.duration) : prefix;
}

QString HistoryCellText::accessibilityLabel(const QString& caption, const QString& info, bool onStack, const Words& words)
{
    QStringList parts{caption, info};
    if (onStack)
        parts.append(words.onStack);
    return parts.join(QStringLiteral(", "));
}

} // namespace kivano
