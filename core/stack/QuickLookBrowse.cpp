/*
 * Turns the history window's selection into the list the preview browses and its starting index.
 * selection tries its cases from the most specific to the most general and leaves the index lookup
 * to item.
 */
#include "core/stack/QuickLookBrowse.h"

namespace kivano {

std::optional<QuickLookBrowse> QuickLookBrowse::item(const QUuid& id, const QList<QUuid>& list)
{
    const qsizetype index = list.indexOf(id);
    if (index < 0)
        return std::nullopt;
    return QuickLookBrowse{list, int(index), false};
}

std::optional<QuickLookBrowse> QuickLookBrowse::selection(const QSet<QUuid>& selected, const QList<QUuid>& list,
                                                          const std::optional<QUuid>& firstVisible)
{
    // Walking the list rather than the set gives panel order and drops selected captures that are
    // not in the list.
    QList<QUuid> chosen;
    for (const QUuid& id : list) {
        if (selected.contains(id))
            chosen.append(id);
    }
    if (chosen.size() > 1)
        return QuickLookBrowse{chosen, 0, true};
    if (chosen.size() == 1)
        return item(chosen.first(), list);
    // A first visible capture missing from the list falls through to the top.
    if (firstVisible) {
        if (auto browse = item(*firstVisible, list))
            return browse;
    }
    if (list.isEmpty())
        return std::nullopt;
    return QuickLookBrowse{list, 0, false};
}

} // namespace kivano
