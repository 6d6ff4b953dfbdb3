/*
 * Stateless helpers behind the trim editor. Player times become a range, which then feeds the kept
 * length and the estimate key; the export options and source size give the output size, which in
 * turn scales the MP4 byte estimate. Exact equality matters throughout: saved values are restored
 * bit for bit, so ranges can be compared directly.
 */
#include "core/recording/TrimRange.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kivano::TrimRange {

namespace {

constexpr double kSnapToSaved = 0.01;

double thousandths(double seconds)
{
    return std::round(seconds * 1000) / 1000;
}

double snapped(double value, double saved)
{
    // The saved value may carry more digits than thousandths, so it is returned itself and not a
    // rounded neighbour.
    return std::abs(value - saved) < kSnapToSaved ? saved : value;
}

// The shortest text that reads back as the same double, always with a decimal point.
QString shortestDecimal(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
    // 5 becomes "5.0", while "1e+20" stays as it is; the letter n catches both "nan" and "inf".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

// A number with at most `decimals` places, trailing zeros dropped.
QString trimmedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Zeros go only after a decimal point: "1.50" becomes "1.5" and "2.00" becomes "2", but "400"
    // keeps its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

Range current(std::optional<double> startTime, std::optional<double> endTime, double duration,
              const TrimDocument& saved)
{
    Range range;
    if (startTime && std::isfinite(*startTime)) {
        range.start = thousandths(std::max(0.0, *startTime));
        if (range.start < 0.001)
            range.start = 0;
    }
    // Runs for an unset start too, so a saved start of 0.005 is kept when the player reports none.
    range.start = snapped(range.start, saved.start);
    if (endTime && std::isfinite(*endTime)) {
        const double end = thousandths(std::min(*endTime, duration));
        // Both sides are rounded alike: an end of 10.0003 in a movie of 10.0004 s gives 10 against
        // 10 and counts as no end.
        if (end < thousandths(duration))
            range.end = saved.end ? snapped(end, *saved.end) : end;
    }
    return range;
}

QString formatDuration(double seconds)
{
    // Rounding before splitting carries into the minutes: 59.96 s becomes 600 tenths and shows as
    // "1:00.0", never as sixty seconds.
    const qint64 tenths = std::isfinite(seconds) ? std::llround(seconds * 10) : 0;
    return QString::asprintf("%lld:%02lld.%lld", tenths / 600, tenths / 10 - (tenths / 600) * 60, tenths % 10);
}

double length(const Range& range, double duration)
{
    // A start beyond the end would give a negative length, so it counts as 0.
    return std::max(0.0, range.end.value_or(duration) - range.start);
}

QSizeF outputSize(const ExportOptions& options, QSizeF source, qint64 sourceScale)
{
    if (options.format == ExportOptions::Format::mp4)
        return ExportOptions::videoPixelSize(options.videoSize, source, sourceScale);
    const int width = ExportOptions::gifMaxWidth(options.gifWidth, int(source.width()), sourceScale);
    // A 1920 × 1080 source at width 640 gives a height of 360. The lower bound of 1 avoids a
    // division by zero for an empty source.
    return {double(width), std::round(source.height() * width / std::max(1.0, source.width()))};
}

std::int64_t mp4Bytes(double length, double videoBitsPerSecond, double audioBitsPerSecond, QSizeF output,
                      QSizeF source, bool includesAudio)
{
    const double sourceArea = source.width() * source.height();
    const double outputArea = output.width() * output.height();
    const double share = sourceArea > 1 ? outputArea / sourceArea : outputArea;
    // Halving both sides leaves a quarter of the picture's rate. Ten seconds at 8,000,000 bits of
    // video and 128,000 of sound then give 2,660,000 bytes; sound is not scaled.
    const double bytes = length * (videoBitsPerSecond * share + (includesAudio ? audioBitsPerSecond : 0)) / 8;
    // The bound lies just under the 64-bit limit, so the conversion cannot overflow; unusable
    // rates give 0.
    return std::isfinite(bytes) && bytes < 9e18 ? std::int64_t(bytes) : 0;
}

QString estimateKey(const Range& range, int fps, int width)
{
    // A start of 1.5 without an end, at 15 fps and width 640, gives "1.5--1.0-15-640".
    return QStringLiteral("%1-%2-%3-%4")
        .arg(shortestDecimal(range.start), shortestDecimal(range.end.value_or(-1.0)))
        .arg(fps)
        .arg(width);
}

bool savesByCopy(const TrimDocument& document, bool hasAudio)
{
    // Sound switched off still allows a copy when the movie has none to remove.
    return document.options.format == ExportOptions::Format::mp4 && document.start == 0 && !document.end
        && document.options.videoSize == ExportOptions::VideoSize::original
        && (document.options.includesAudio || !hasAudio);
}

QString fileSizeText(std::int64_t bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (std::abs(bytes) < 1000)
        return std::abs(bytes) == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    static const std::array<const char*, 5> units = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1000;
    size_t unit = 0;
    // The limit is 999.5 because 999,600 bytes would round to "1000 KB"; it moves up a unit and
    // shows as "1 MB". The largest unit takes whatever remains.
    while (std::abs(value) >= 999.5 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    return trimmedNumber(value, decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace kivano::TrimRange
