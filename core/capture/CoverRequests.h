#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

namespace kivano {

// The counted requests behind the desktop cover: open requests for all displays (and how many of
// them keep the desktop widgets visible), open requests per display, and the user's own switch.
// Counters never go below zero, so an unmatched end does no harm.
class CoverRequests {
public:
    enum class Level {
        aboveWidgets, // over the icons and the widgets
        belowWidgets, // over the icons only
    };

    // No display means every display.
    void begin(std::optional<quint32> display, bool keepingWidgets);
    void end(std::optional<quint32> display, bool keepingWidgets);

    bool isManuallyHidden() const { return manuallyHidden_; }
    void setManuallyHidden(bool hidden) { manuallyHidden_ = hidden; }

    // The displays that must have a cover, out of the displays there are now.
    QSet<quint32> covered(const QList<quint32>& displays) const;
    Level level(quint32 display) const;

    int temporaryCount() const { return temporaryCount_; }
    int widgetKeepingCount() const { return widgetKeepingCount_; }
    int temporaryCount(quint32 display) const { return temporaryDisplays_.value(display); }

private:
    int temporaryCount_ = 0;
    int widgetKeepingCount_ = 0;
    QHash<quint32, int> temporaryDisplays_;
    bool manuallyHidden_ = false;
};

} // namespace kivano
