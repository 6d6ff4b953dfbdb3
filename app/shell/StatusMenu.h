#pragma once

#include <QMenu>

namespace kivano {

class AppDelegate;

// The status menu's rows, built afresh from the state of the moment: the recording controls,
// the capture actions with their keys, the stack and window items, the failed hot keys and quit.
// The same rows fill every menu that shows them.
namespace StatusMenu {
void build(QMenu& menu, AppDelegate& delegate);
}

} // namespace kivano
