#pragma once

#include <QStringList>

namespace kivano::ProcessEntry {

struct Arguments {
    bool channelUiTest = false;
    // The items after "--": URLs and files handed to the program.
    QStringList items;
};

// Options are read only before "--"; everything after it is an item.
Arguments parse(const QStringList& arguments);

// The whole process: blocks SIGTERM before any thread exists, hands the items to a running copy
// when there is one, otherwise launches. Returns the process's exit status.
int run(int argc, char** argv);

} // namespace kivano::ProcessEntry
