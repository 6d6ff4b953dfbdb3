#pragma once

#include "core/store/CaptureItem.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace kivano {

// The three views of the history list, in the order the window offers them.
enum class HistoryFilter { all, stack, closed };

namespace HistoryFilters {

inline constexpr std::array<HistoryFilter, 3> allCases{HistoryFilter::all, HistoryFilter::stack, HistoryFilter::closed};

QString rawValue(HistoryFilter filter);
std::optional<HistoryFilter> fromRawValue(const QString& raw);
// The records the filter lets through, in their order.
QList<CaptureItem> apply(HistoryFilter filter, const QList<CaptureItem>& items);

} // namespace HistoryFilters

} // namespace kivano
