#include "core/store/CaptureItemFields.h"

#include <QString>
#include <QUuid>
#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kivano {

namespace {

enum Slot {
    kId,
    kFileName,
    kCreatedAt,
    kPixelWidth,
    kPixelHeight,
    kScale,
    kIsOnStack,
    kStackedAt,
    kClosedAt,
    kSourceApp,
    kRevision,
    kDuration,
    kOriginalScale,
};

constexpr std::string_view kKeys[] = {
    "id",       "fileName",  "createdAt", "pixelWidth", "pixelHeight", "scale",         "isOnStack",
    "stackedAt", "closedAt", "sourceApp", "revision",   "duration",    "originalScale",
};

using Value = std::optional<JsonScalar>;
using Type = JsonScalar::Type;

// Each reader answers false when the key is present with the wrong type; a missing key leaves
// the target untouched.
bool readInteger(const Value& value, std::optional<qint64>& out)
{
    if (!value)
        return true;
    if (value->type == Type::integer)
        out = value->integer;
    else if (value->type == Type::unsignedInteger && value->unsignedInteger <= std::uint64_t(INT64_MAX))
        out = qint64(value->unsignedInteger);
    else
        return false;
    return true;
}

bool readNumber(const Value& value, std::optional<double>& out)
{
    if (!value)
        return true;
    switch (value->type) {
    case Type::integer: out = double(value->integer); return true;
    case Type::unsignedInteger: out = double(value->unsignedInteger); return true;
    case Type::floating: out = value->floating; return true;
    default: return false;
    }
}

bool readDate(const Value& value, std::optional<Date>& out)
{
    std::optional<double> seconds;
    if (!readNumber(value, seconds))
        return false;
    if (seconds)
        out = Date{*seconds};
    return true;
}

bool readString(const Value& value, std::optional<QString>& out)
{
    if (!value)
        return true;
    if (value->type != Type::string)
        return false;
    out = QString::fromStdString(value->text);
    return true;
}

bool readBoolean(const Value& value, std::optional<bool>& out)
{
    if (!value)
        return true;
    if (value->type != Type::boolean)
        return false;
    out = value->boolean;
    return true;
}

} // namespace

int CaptureItemFields::slotOf(std::string_view key)
{
    const auto found = std::find(std::begin(kKeys), std::end(kKeys), key);
    return found == std::end(kKeys) ? kUnknown : int(found - std::begin(kKeys));
}

JsonScalar& CaptureItemFields::at(int slot)
{
    Value& value = values_[size_t(slot)];
    if (!value)
        value.emplace();
    return *value;
}

std::optional<CaptureItem> CaptureItemFields::take()
{
    const auto& v = values_;
    CaptureItem item;
    std::optional<QString> fileName;
    std::optional<Date> createdAt;
    std::optional<qint64> width, height, scale;
    std::optional<bool> onStack;
    const bool typed = !v[kId] || v[kId]->type == Type::string;
    const bool ok = typed && readString(v[kFileName], fileName) && readDate(v[kCreatedAt], createdAt)
        && readInteger(v[kPixelWidth], width) && readInteger(v[kPixelHeight], height)
        && readInteger(v[kScale], scale) && readBoolean(v[kIsOnStack], onStack)
        && readDate(v[kStackedAt], item.stackedAt) && readDate(v[kClosedAt], item.closedAt)
        && readString(v[kSourceApp], item.sourceApp) && readInteger(v[kRevision], item.revision)
        && readNumber(v[kDuration], item.duration) && readInteger(v[kOriginalScale], item.originalScale);
    const bool complete = ok && v[kId] && fileName && createdAt && width && height && scale && onStack;
    if (complete)
        item.id = QUuid::fromString(QUtf8StringView(v[kId]->text));
    for (Value& value : values_)
        value.reset();
    if (!complete || item.id.isNull())
        return std::nullopt;
    item.fileName = *fileName;
    item.createdAt = *createdAt;
    item.pixelWidth = *width;
    item.pixelHeight = *height;
    item.scale = *scale;
    item.isOnStack = *onStack;
    return item;
}

} // namespace kivano
