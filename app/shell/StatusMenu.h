#pragma once

#include "app/shell/CaptureHooks.h"
#include "app/shell/RecordingHooks.h"
#include "app/shell/SettingsHooks.h"
#include "app/shell/StackHooks.h"
#include "app/shell/StoreHooks.h"

#include <QMenu>

namespace kivano {

class AppDelegate;

// The status menu's rows, built afresh from the state of the moment: the recording controls,
// the capture actions with their keys, the stack and window items, the failed hot keys and quit.
// The same rows fill every menu that shows them.
namespace StatusMenu {

// The shell's groups the rows read and call, held for one build (the menu is rebuilt whenever a
// row may change); the delegate performs the actions with keys, opens the settings, quits and
// knows the updates and the failed hot keys.
struct Hooks {
    const SettingsHooks& settings;
    const CaptureHooks& capture;
    const RecordingHooks& recording;
    const StackHooks& stack;
    const StoreHooks& store;
};

void build(QMenu& menu, AppDelegate& delegate, const Hooks& hooks);

} // namespace StatusMenu

} // namespace kivano
