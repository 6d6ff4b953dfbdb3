#pragma once

#include "core/store/CaptureItem.h"
#include "core/store/CaptureItemTable.h"

#include <QtGlobal>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kivano {

// One JSON value as a record's reader sees it: its type and, for a scalar, the value.
struct JsonScalar {
    enum class Type { null, boolean, integer, unsignedInteger, floating, string, structured };

    Type type = Type::null;
    bool boolean = false;
    qint64 integer = 0;
    quint64 unsignedInteger = 0;
    double floating = 0;
    std::string text;
};

// The keys of one record's JSON object, gathered in any order and checked together when the
// object ends. A key met twice keeps its last value, as a parsed JSON object does; keys that no
// field has are ignored.
class CaptureItemFields {
public:
    static constexpr int kUnknown = -1;

    // The place of a key among the record's fields, or kUnknown.
    static int slotOf(std::string_view key);
    // The value of the key at `slot`, to be filled in; marks the key present.
    JsonScalar& at(int slot);

    // The record, or none when a required key is missing or any key has the wrong type.
    // Leaves the fields empty for the next object.
    std::optional<CaptureItem> take();

private:
    std::array<std::optional<JsonScalar>, CaptureItemTable::count> values_;
};

} // namespace kivano
