/*
 * Collects the values of one JSON object by slot and turns them into a capture record in a single
 * step. The caller looks up a key with slotOf(), fills the scalar from at(), and calls take() once
 * the object ends. take() picks a reader by each member's type through overloading, so the field
 * table decides which JSON types are accepted.
 */
#include "core/store/CaptureItemFields.h"

#include <QString>
#include <QUuid>
#include <algorithm>
#include <cstdint>

namespace kivano {

namespace {

using Value = std::optional<JsonScalar>;
using Type = JsonScalar::Type;

// Each reader answers false when the value has the wrong type for the member.
bool read(const JsonScalar& value, qint64& out)
{
    // Floating values are refused even when whole, so 3.0 is no integer. Unsigned values pass up
    // to the signed 64-bit maximum, so the cast cannot wrap.
    if (value.type == Type::integer)
        out = value.integer;
    else if (value.type == Type::unsignedInteger && value.unsignedInteger <= std::uint64_t(INT64_MAX))
        out = qint64(value.unsignedInteger);
    else
        return false;
    return true;
}

bool read(const JsonScalar& value, double& out)
{
    switch (value.type) {
    case Type::integer: out = double(value.integer); return true;
    case Type::unsignedInteger: out = double(value.unsignedInteger); return true;
    case Type::floating: out = value.floating; return true;
    default: return false;
    }
}

bool read(const JsonScalar& value, Date& out)
{
    return read(value, out.secondsSinceReferenceDate);
}

bool read(const JsonScalar& value, QString& out)
{
    if (value.type != Type::string)
        return false;
    out = QString::fromStdString(value.text);
    return true;
}

bool read(const JsonScalar& value, bool& out)
{
    if (value.type != Type::boolean)
        return false;
    out = value.boolean;
    return true;
}

// Also false for text that is no identifier.
bool read(const JsonScalar& value, QUuid& out)
{
    if (value.type != Type::string)
        return false;
    out = QUuid::fromString(QUtf8StringView(value.text));
    return !out.isNull();
}

// A required key must be present; a missing optional key leaves its member empty.
template <typename Member>
bool readField(const Value& value, Member& out)
{
    // Absence fails here because the member is not optional; the overload below accepts it.
    return value && read(*value, out);
}

template <typename Member>
bool readField(const Value& value, std::optional<Member>& out)
{
    // The test for absence comes first, so emplace() runs just for a present key and a missing one
    // leaves the member empty.
    return !value || read(*value, out.emplace());
}

} // namespace

int CaptureItemFields::slotOf(std::string_view key)
{
    const auto& keys = CaptureItemTable::keys;
    const auto found = std::find(keys.begin(), keys.end(), key);
    return found == keys.end() ? kUnknown : int(found - keys.begin());
}

JsonScalar& CaptureItemFields::at(int slot)
{
    // The slot must come from slotOf() and not be kUnknown. A key met again gets the same scalar
    // with its old contents, so the caller must replace both type and value.
    Value& value = values_[size_t(slot)];
    if (!value)
        value.emplace();
    return *value;
}

std::optional<CaptureItem> CaptureItemFields::take()
{
    CaptureItem item;
    bool readable = true;
    CaptureItemTable::forEach([&](const auto& field, size_t slot) {
        // After the first failure the remaining fields are not read; the half-filled record is
        // discarded below.
        readable = readable && readField(values_[slot], item.*field.member);
    });
    // Clearing comes before the failure return, so a rejected record leaves nothing behind for the
    // next one.
    for (Value& value : values_)
        value.reset();
    if (!readable)
        return std::nullopt;
    return item;
}

} // namespace kivano
