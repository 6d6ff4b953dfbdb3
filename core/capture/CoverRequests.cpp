/*
 * Counts overlapping requests to cover the desktop, so that a cover stays until the last of them
 * ends. begin and end move the counters; covered and level derive the state from them and from the
 * manual switch. Each end needs the same arguments as its begin, or it lowers another request's
 * counter.
 */
#include "core/capture/CoverRequests.h"

#include <algorithm>

namespace kivano {

void CoverRequests::begin(std::optional<quint32> display, bool keepingWidgets)
{
    // A request for one display does not record keepingWidgets.
    if (display) {
        ++temporaryDisplays_[*display];
        return;
    }
    ++temporaryCount_;
    if (keepingWidgets)
        ++widgetKeepingCount_;
}

void CoverRequests::end(std::optional<quint32> display, bool keepingWidgets)
{
    if (display) {
        // An entry at zero must go, because covered and level test for the key, not its count.
        const int left = std::max(0, temporaryDisplays_.value(*display) - 1);
        if (left == 0)
            temporaryDisplays_.remove(*display);
        else
            temporaryDisplays_[*display] = left;
        return;
    }
    temporaryCount_ = std::max(0, temporaryCount_ - 1);
    if (keepingWidgets)
        widgetKeepingCount_ = std::max(0, widgetKeepingCount_ - 1);
}

QSet<quint32> CoverRequests::covered(const QList<quint32>& displays) const
{
    if (manuallyHidden_ || temporaryCount_ > 0)
        return QSet<quint32>(displays.begin(), displays.end());
    QSet<quint32> single;
    for (auto it = temporaryDisplays_.begin(); it != temporaryDisplays_.end(); ++it)
        single.insert(it.key());
    return single;
}

CoverRequests::Level CoverRequests::level(quint32 display) const
{
    if (manuallyHidden_ || temporaryDisplays_.contains(display))
        return Level::aboveWidgets;
    // Equal counts mean every open request for all displays keeps the widgets; with two open and
    // one keeping, the cover goes above them.
    if (temporaryCount_ > 0 && temporaryCount_ == widgetKeepingCount_)
        return Level::belowWidgets;
    return Level::aboveWidgets;
}

} // namespace kivano
