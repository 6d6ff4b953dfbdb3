/*
 * Converts a capture's record to JSON and back, and derives from it the kind, the size in points,
 * the duration text and the order on the stack. Reading is all or nothing: small readers fill a
 * fresh item and refuse wrong types, and one refusal discards the whole item. An unset optional is
 * written as a missing key and read back as unset. Restoring and ordering meet in stackedAt, which
 * the first stamps and the second sorts by.
 */
#include "core/CaptureItem.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kivano {

using nlohmann::json;

CaptureItem::Kind CaptureItem::kind() const
{
    return kindOf(fileName);
}

// Goes by the last extension alone, in any case, without opening the file: "Clip.MP4" is a video.
// An unknown or missing extension counts as an image.
CaptureItem::Kind CaptureItem::kindOf(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == "mp4" || ext == "mov" || ext == "m4v")
        return Kind::video;
    if (ext == "gif")
        return Kind::gif;
    if (ext == "txt")
        return Kind::text;
    if (ext == "webloc")
        return Kind::link;
    return Kind::image;
}

// A scale below 2, zero and negatives included, divides by 1: 2880 pixels are 1440 points at scale
// 2 and 2880 at scale 0.
double CaptureItem::pointWidth() const
{
    return double(pixelWidth) / double(scale < 2 ? 1 : scale);
}

double CaptureItem::pointHeight() const
{
    return double(pixelHeight) / double(scale < 2 ? 1 : scale);
}

std::optional<QString> CaptureItem::durationText() const
{
    if (!duration)
        return std::nullopt;
    return formatDuration(*duration);
}

QString CaptureItem::formatDuration(double seconds)
{
    // Hand-edited or corrupt values must never reach an undefined integer conversion: nothing
    // that is not above 0, not finite or beyond a 64-bit count is converted.
    if (!std::isfinite(seconds) || !(seconds > 0) || seconds >= 9.2e18)
        return QStringLiteral("0:00");
    // Rounds down, so 59.9 shows as 0:59; 3725 gives 1 hour, 2 minutes and 5 seconds, "1:02:05".
    const auto total = qint64(std::floor(seconds));
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 secs = total % 60;
    if (total < 3600)
        return QString::asprintf("%lld:%02lld", minutes, secs);
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, secs);
}

// Earliest first. An item without stackedAt sorts by its creation: one created at 100 but stacked
// at 500 comes after one created at 300. Two equal items answer false both ways, as sorting needs.
bool CaptureItem::stackOrder(const CaptureItem& a, const CaptureItem& b)
{
    const Date keyA = a.stackedAt.value_or(a.createdAt);
    const Date keyB = b.stackedAt.value_or(b.createdAt);
    if (keyA == keyB)
        return a.createdAt < b.createdAt;
    return keyA < keyB;
}

// Works on a copy and keeps the list's order. Items already on the stack keep their old time and
// so their place; unknown ids do nothing. The restored ones share one time, so stackOrder ranks
// them among themselves by creation.
QList<CaptureItem> CaptureItem::restoring(const QList<CaptureItem>& items, const QSet<QUuid>& ids, Date at)
{
    QList<CaptureItem> result = items;
    for (CaptureItem& item : result) {
        if (!ids.contains(item.id) || item.isOnStack)
            continue;
        item.isOnStack = true;
        item.stackedAt = at;
        item.closedAt.reset();
    }
    return result;
}

json CaptureItem::toJson() const
{
    // These keys are the ones fromJson insists on; rename one here and it must change there too.
    json object = {
        {"id", idText().toStdString()},
        {"fileName", fileName.toStdString()},
        {"createdAt", createdAt.secondsSinceReferenceDate},
        {"pixelWidth", pixelWidth},
        {"pixelHeight", pixelHeight},
        {"scale", scale},
        {"isOnStack", isOnStack},
    };
    // Unset optionals are left out rather than written as null, because the readers take null for
    // a wrong type and would refuse the item.
    if (stackedAt)
        object["stackedAt"] = stackedAt->secondsSinceReferenceDate;
    if (closedAt)
        object["closedAt"] = closedAt->secondsSinceReferenceDate;
    if (sourceApp)
        object["sourceApp"] = sourceApp->toStdString();
    if (revision)
        object["revision"] = *revision;
    if (duration)
        object["duration"] = *duration;
    if (originalScale)
        object["originalScale"] = *originalScale;
    return object;
}

namespace {

// Each reader answers false when the key is present with the wrong type; a missing key
// leaves the target untouched and answers whether that is allowed.
bool readInteger(const json& o, const char* key, qint64& out, bool required)
{
    const auto it = o.find(key);
    if (it == o.end())
        return !required;
    // A number with a fraction part is refused even if whole: 2.0 is no integer here.
    if (!it->is_number_integer())
        return false;
    // Beyond the signed range the conversion would wrap: 9223372036854775808 would come out
    // negative.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return false;
    out = it->get<qint64>();
    return true;
}

bool readOptionalInteger(const json& o, const char* key, std::optional<qint64>& out)
{
    qint64 value = 0;
    // Asked first because readInteger leaves the 0 in place for a missing key, which would then
    // pass for a stored 0.
    if (!o.contains(key))
        return true;
    if (!readInteger(o, key, value, true))
        return false;
    out = value;
    return true;
}

bool readDouble(const json& o, const char* key, std::optional<double>& out)
{
    const auto it = o.find(key);
    if (it == o.end())
        return true;
    // Integers pass too, so a duration stored as 12 reads as 12.0.
    if (!it->is_number())
        return false;
    out = it->get<double>();
    return true;
}

bool readDate(const json& o, const char* key, std::optional<Date>& out)
{
    std::optional<double> seconds;
    if (!readDouble(o, key, seconds))
        return false;
    if (seconds)
        out = Date{*seconds};
    return true;
}

bool readString(const json& o, const char* key, std::optional<QString>& out)
{
    const auto it = o.find(key);
    if (it == o.end())
        return true;
    if (!it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

} // namespace

std::optional<CaptureItem> CaptureItem::fromJson(const json& o)
{
    if (!o.is_object())
        return std::nullopt;
    CaptureItem item;
    std::optional<QString> idText, fileName;
    std::optional<Date> createdAt;
    const auto onStack = o.find("isOnStack");
    // Stops at the first refusal; what was filled by then goes with the item. The test against
    // end() must stand before is_boolean(), which reads through the iterator.
    const bool ok = readString(o, "id", idText) && readString(o, "fileName", fileName)
        && readDate(o, "createdAt", createdAt) && readInteger(o, "pixelWidth", item.pixelWidth, true)
        && readInteger(o, "pixelHeight", item.pixelHeight, true) && readInteger(o, "scale", item.scale, true)
        && onStack != o.end() && onStack->is_boolean() && readDate(o, "stackedAt", item.stackedAt)
        && readDate(o, "closedAt", item.closedAt) && readString(o, "sourceApp", item.sourceApp)
        && readOptionalInteger(o, "revision", item.revision) && readDouble(o, "duration", item.duration)
        && readOptionalInteger(o, "originalScale", item.originalScale);
    // The string and date readers let a missing key pass, so the required ones are caught here.
    if (!ok || !idText || !fileName || !createdAt)
        return std::nullopt;
    // Text that is no UUID parses to the null one, so this refuses malformed ids and a stored null
    // id alike.
    item.id = QUuid::fromString(*idText);
    if (item.id.isNull())
        return std::nullopt;
    item.fileName = *fileName;
    item.createdAt = *createdAt;
    item.isOnStack = onStack->get<bool>();
    return item;
}

} // namespace kivano
