#pragma once

#include "app/shell/CaptureHooks.h"
#include "app/shell/RecordingHooks.h"
#include "app/shell/SettingsHooks.h"
#include "app/shell/StackHooks.h"
#include "app/shell/StoreHooks.h"
#include "app/shell/WindowHooks.h"

#include <QString>
#include <QUrl>

namespace kivano {

// The commands other programs send through the program's URL scheme. A URL of another channel's
// scheme is left alone without a trace; the sensitive commands run only after the user's consent
// (or a remembered permission), and every URL comes through handle(). GUI thread only.
namespace URLCommand {

// The shell's groups the commands use.
struct Hooks {
    SettingsHooks settings;
    CaptureHooks capture;
    RecordingHooks recording;
    StackHooks stack;
    StoreHooks store;
    WindowHooks windows;
};

// Checks the scheme, asks when consent is needed, then performs.
void handle(const QUrl& url, const Hooks& hooks);
// The command a URL names: its host, lower-cased; empty without a host.
QString command(const QUrl& url);

} // namespace URLCommand

} // namespace kivano
