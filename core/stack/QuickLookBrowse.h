#pragma once

#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

namespace kivano {

// What the history window asks the preview to browse: the captures in panel order, the one
// shown first, and whether only the selected captures are browsed.
struct QuickLookBrowse {
    QList<QUuid> ids;
    int startIndex = 0;
    bool isSelectionOnly = false;

    // The caller keeps startIndex inside ids.
    QUuid startID() const { return ids.at(startIndex); }

    // The whole list from `id`; none when it is not in the list.
    static std::optional<QuickLookBrowse> item(const QUuid& id, const QList<QUuid>& list);
    // Several selected: only those, from the first. One: the whole list from it. None: the whole
    // list from the first visible capture, else from the top; none for an empty list.
    static std::optional<QuickLookBrowse> selection(const QSet<QUuid>& selected, const QList<QUuid>& list,
                                                    const std::optional<QUuid>& firstVisible);

    friend bool operator==(const QuickLookBrowse&, const QuickLookBrowse&) = default;
};

} // namespace kivano
