#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

namespace kivano::ProcessEntry {

struct Arguments {
    bool channelUiTest = false;
    // The items after "--": URLs and files handed to the program.
    QStringList items;
};

// Options are read only before "--"; everything after it is an item.
Arguments parse(const QStringList& arguments);

// The URLs and files the command line hands the program.
QList<QUrl> handedItems(int argc, char** argv);

// The whole process: blocks SIGTERM before any thread exists, hands the items to a running copy
// when there is one, otherwise loads the program module and launches. Returns the process's exit
// status.
int run(int argc, char** argv);

// The launch proper, inside the program module: the application, the tray and the windows.
int launch(int argc, char** argv);

} // namespace kivano::ProcessEntry
