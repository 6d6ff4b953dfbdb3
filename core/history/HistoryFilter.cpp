/*
 * Maps each history view to a stable name and back, and narrows a list of captures to one view.
 * The reverse lookup runs through the forward one, so the names are spelled in one place.
 * Filtering looks at nothing but the record's stack flag.
 */
#include "core/history/HistoryFilter.h"

#include <algorithm>

namespace kivano {

QString HistoryFilters::rawValue(HistoryFilter filter)
{
    switch (filter) {
    case HistoryFilter::stack:
        return QStringLiteral("stack");
    case HistoryFilter::closed:
        return QStringLiteral("closed");
    case HistoryFilter::all:
        break;
    }
    return QStringLiteral("all");
}

std::optional<HistoryFilter> HistoryFilters::fromRawValue(const QString& raw)
{
    // Linear search over allCases: a filter missing from that array could be named but not read
    // back. The match is case-sensitive, and an unknown name gives none.
    for (HistoryFilter filter : allCases) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

QList<CaptureItem> HistoryFilters::apply(HistoryFilter filter, const QList<CaptureItem>& items)
{
    if (filter == HistoryFilter::all)
        return items;
    // With "all" gone, the two remaining views are exact opposites, so one flag serves both.
    const bool onStack = filter == HistoryFilter::stack;
    QList<CaptureItem> result;
    std::copy_if(items.begin(), items.end(), std::back_inserter(result),
                 [onStack](const CaptureItem& item) { return item.isOnStack == onStack; });
    return result;
}

} // namespace kivano
