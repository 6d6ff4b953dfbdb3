#pragma once

#include "platform/workspace/AppActivation.h"

namespace kivano::test {

// A desktop with no other application in front and none to hand the focus to.
class NoDesktop final : public AppActivation {
public:
    std::optional<RunningApp> frontmostApp() const override { return std::nullopt; }
    bool isTerminated(const RunningApp&) const override { return false; }
    bool activate(const RunningApp&) override { return false; }
    void deactivate() override {}
    void startWatching() override {}
};

} // namespace kivano::test
