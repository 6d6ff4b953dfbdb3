#pragma once

#include <functional>

namespace kivano {

// What the application shell asks of the capture store.
struct StoreHooks {
    std::function<int()> stackCount;
    std::function<void()> removeTemporaryFiles;
    // Brings back recordings cut off by a crash and capture files that no record names; after
    // the launch's clean-up.
    std::function<void()> adoptUnindexedCaptures;
    std::function<void(int days)> prune;
    std::function<bool()> restoreLastClosed;
    std::function<void()> closeAll;
    std::function<void()> openCapturesFolder;
};

} // namespace kivano
