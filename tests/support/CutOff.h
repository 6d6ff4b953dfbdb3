#pragma once

#include <functional>

namespace kivano::test {

// Runs `work` in a child process, which ends on the spot, with no clean-up of any kind, when
// the work calls the `die` it is handed: the state a kill leaves at that point. True when the
// child died there; false when the work came to its end without calling it, or the child failed.
bool cutOff(const std::function<void(const std::function<void()>& die)>& work);

} // namespace kivano::test
