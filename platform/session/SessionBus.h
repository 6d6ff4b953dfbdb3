#pragma once

#include <QDBusConnection>

namespace kivano::SessionBus {

// The running application's session bus: the one its environment names (Qt's own session bus
// when it names none). libdbus keeps the first session bus address a process reaches, so an
// application made later in the same process, under another address, gets a connection of its
// own, which ends with it.
QDBusConnection connection();

} // namespace kivano::SessionBus
