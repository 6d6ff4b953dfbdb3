/*
 * Holds one callback per activity and runs it at the moment of the question, so no busy state is
 * stored here that could go stale.
 */
#include "app/services/BusyState.h"

#include <algorithm>

namespace kivano {

void BusyState::report(Activity activity, std::function<bool()> underWay)
{
    underWay_[std::size_t(activity)] = std::move(underWay);
}

void BusyState::reportFirstRunPanel(std::function<bool()> open)
{
    firstRunPanelOpen_ = std::move(open);
}

bool BusyState::isBusy() const
{
    // Stops at the first true answer; an empty slot is tested first because calling an empty
    // std::function throws.
    return std::any_of(underWay_.cbegin(), underWay_.cend(),
                       [](const std::function<bool()>& underWay) { return underWay && underWay(); });
}

bool BusyState::firstRunPanelOpen() const
{
    return firstRunPanelOpen_ && firstRunPanelOpen_();
}

} // namespace kivano
