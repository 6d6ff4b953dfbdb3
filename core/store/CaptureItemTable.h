#pragma once

#include "core/store/CaptureItem.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <string_view>
#include <tuple>
#include <utility>

// The fields of a capture record as the index file holds them: the one list the record's JSON
// form, its reader and the index text are written from.
namespace kivano::CaptureItemTable {

// One key of a record's object and the member it holds. A member kept in an optional is an
// optional key, left out when empty; every other key is required.
template <typename Value>
struct Field {
    std::string_view key;
    Value CaptureItem::*member;
};

// In the order of the record's members; a field's place here is its slot.
inline constexpr std::tuple fields{
    Field<QUuid>{"id", &CaptureItem::id},
    Field<QString>{"fileName", &CaptureItem::fileName},
    Field<Date>{"createdAt", &CaptureItem::createdAt},
    Field<qint64>{"pixelWidth", &CaptureItem::pixelWidth},
    Field<qint64>{"pixelHeight", &CaptureItem::pixelHeight},
    Field<qint64>{"scale", &CaptureItem::scale},
    Field<bool>{"isOnStack", &CaptureItem::isOnStack},
    Field<std::optional<Date>>{"stackedAt", &CaptureItem::stackedAt},
    Field<std::optional<Date>>{"closedAt", &CaptureItem::closedAt},
    Field<std::optional<QString>>{"sourceApp", &CaptureItem::sourceApp},
    Field<std::optional<qint64>>{"revision", &CaptureItem::revision},
    Field<std::optional<double>>{"duration", &CaptureItem::duration},
    Field<std::optional<qint64>>{"originalScale", &CaptureItem::originalScale},
};

inline constexpr std::size_t count = std::tuple_size_v<decltype(fields)>;

// The keys by slot.
inline constexpr std::array<std::string_view, count> keys =
    std::apply([](const auto&... field) { return std::array{field.key...}; }, fields);

// The slots in the byte order of their keys, the order the index text writes them in.
inline constexpr std::array<std::size_t, count> keyOrder = [] {
    std::array<std::size_t, count> order{};
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}();

static_assert(std::adjacent_find(keyOrder.begin(), keyOrder.end(),
                                 [](std::size_t a, std::size_t b) { return keys[a] == keys[b]; })
                  == keyOrder.end(),
              "each key names one field");

// Calls `visit(field, slot)` for every field, by slot.
template <typename Visit>
constexpr void forEach(Visit&& visit)
{
    [&]<std::size_t... slot>(std::index_sequence<slot...>) {
        (visit(std::get<slot>(fields), slot), ...);
    }(std::make_index_sequence<count>());
}

// Calls `visit(field)` for every field, in the byte order of the keys.
template <typename Visit>
constexpr void forEachInKeyOrder(Visit&& visit)
{
    [&]<std::size_t... place>(std::index_sequence<place...>) {
        (visit(std::get<keyOrder[place]>(fields)), ...);
    }(std::make_index_sequence<count>());
}

} // namespace kivano::CaptureItemTable
