/*
 * Derives display values from a capture record, orders and restores records on the stack, and
 * converts them to and from JSON. Both JSON directions go through the shared field table: toJson()
 * visits its fields and writes each member, while fromJson() reduces each known value to a plain
 * scalar and leaves type and presence checks to CaptureItemFields. The file name's extension alone
 * decides a record's kind.
 */
#include "core/store/CaptureItem.h"

#include "core/store/CaptureItemFields.h"
#include "core/store/CaptureItemTable.h"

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

CaptureItem::Kind CaptureItem::kindOf(const QString& fileName)
{
    // Just the part after the last dot counts, in any letter case. An unknown or missing extension
    // falls through to image.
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

double CaptureItem::pointWidth() const
{
    // A scale below 2, including zero or a negative one, counts as 1, so the division is always
    // defined. 3000 pixels at scale 2 give 1500 points.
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
    // Fractions are dropped, not rounded: 65.9 seconds become 65 and show as "1:05". From 3600 on
    // the hours appear and the minutes are padded, so 3661 shows as "1:01:01".
    const auto total = qint64(std::floor(seconds));
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 secs = total % 60;
    if (total < 3600)
        return QString::asprintf("%lld:%02lld", minutes, secs);
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, secs);
}

bool CaptureItem::stackOrder(const CaptureItem& a, const CaptureItem& b)
{
    // A record without a stacking time sorts by its creation time. One created at 100 and stacked
    // at 300 therefore comes after one created at 200 and never stacked.
    const Date keyA = a.stackedAt.value_or(a.createdAt);
    const Date keyB = b.stackedAt.value_or(b.createdAt);
    // Records restored together share one stacking time, so creation time keeps them in their old
    // order. Equal records compare false both ways, as sorting requires.
    if (keyA == keyB)
        return a.createdAt < b.createdAt;
    return keyA < keyB;
}

QList<CaptureItem> CaptureItem::restoring(const QList<CaptureItem>& items, const QSet<QUuid>& ids, Date at)
{
    QList<CaptureItem> result = items;
    for (CaptureItem& item : result) {
        // Records already on the stack keep their stacking time and so their place. Identifiers
        // that match no record have no effect.
        if (!ids.contains(item.id) || item.isOnStack)
            continue;
        item.isOnStack = true;
        item.stackedAt = at;
        item.closedAt.reset();
    }
    return result;
}

namespace {

json valueOf(const QUuid& id)
{
    return CaptureItem::uuidText(id).toStdString();
}

json valueOf(const QString& text)
{
    return text.toStdString();
}

json valueOf(const Date& date)
{
    return date.secondsSinceReferenceDate;
}

// Takes the numbers and booleans; the overloads above win for the types JSON cannot hold directly.
template <typename Scalar>
json valueOf(const Scalar& scalar)
{
    return scalar;
}

template <typename Member>
void put(json& object, std::string_view key, const Member& member)
{
    object[std::string(key)] = valueOf(member);
}

// The more specialised overload, chosen for optional members: an empty one writes no key at all,
// rather than a null.
template <typename Member>
void put(json& object, std::string_view key, const std::optional<Member>& member)
{
    if (member)
        put(object, key, *member);
}

} // namespace

json CaptureItem::toJson() const
{
    json object = json::object();
    CaptureItemTable::forEachInKeyOrder([&](const auto& field) { put(object, field.key, this->*field.member); });
    return object;
}

namespace {

JsonScalar scalarOf(const json& value)
{
    JsonScalar scalar;
    switch (value.type()) {
    case json::value_t::boolean:
        scalar.type = JsonScalar::Type::boolean;
        scalar.boolean = value.get<bool>();
        break;
    case json::value_t::number_integer:
        scalar.type = JsonScalar::Type::integer;
        scalar.integer = value.get<std::int64_t>();
        break;
    case json::value_t::number_unsigned:
        scalar.type = JsonScalar::Type::unsignedInteger;
        scalar.unsignedInteger = value.get<std::uint64_t>();
        break;
    case json::value_t::number_float:
        scalar.type = JsonScalar::Type::floating;
        scalar.floating = value.get<double>();
        break;
    case json::value_t::string:
        scalar.type = JsonScalar::Type::string;
        scalar.text = value.get<std::string>();
        break;
    // The type stays null, which no reader accepts. An explicit null therefore rejects the record
    // even for an optional key, while leaving the key out does not.
    case json::value_t::null:
        break;
    default:
        scalar.type = JsonScalar::Type::structured;
    }
    return scalar;
}

} // namespace

std::optional<CaptureItem> CaptureItem::fromJson(const json& o)
{
    if (!o.is_object())
        return std::nullopt;
    CaptureItemFields fields;
    for (const auto& [key, value] : o.items()) {
        const int slot = CaptureItemFields::slotOf(key);
        // Keys outside the table are dropped here, because at() needs a real slot.
        if (slot != CaptureItemFields::kUnknown)
            fields.at(slot) = scalarOf(value);
    }
    return fields.take();
}

} // namespace kivano
