#pragma once

#include "app/shell/CaptureHooks.h"
#include "app/shell/InstallHooks.h"
#include "app/shell/QuitHooks.h"
#include "app/shell/RecordingHooks.h"
#include "app/shell/SettingsHooks.h"
#include "app/shell/WindowHooks.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kivano {

class UpdateController;

// Quits the program and opens it again at its settings (a new interface language needs a new
// process). Refused while a capture, a recording or an editor is busy; a downloaded update
// installs and relaunches instead. A small shell script waits for this process to end and then
// starts the same executable with the channel's settings URL.
namespace Relaunch {

inline constexpr char kShell[] = "/bin/sh";

// The shell's groups a relaunch uses.
struct Hooks {
    SettingsHooks settings;
    CaptureHooks capture;
    RecordingHooks recording;
    WindowHooks windows;
    QuitHooks quit;
    InstallHooks install;
};

// The helper script: $1 the process to wait for, $2 the executable, $3 the URL.
QString script();
QStringList helperArguments(qint64 pid, const QString& executable, const QString& settingsURL);
// After an update: the same wait, then the program at $2 opens plainly.
QStringList updateHelperArguments(qint64 pid, const QString& executable);

// `updates` may be null; `quit` asks the application to terminate.
void now(const Hooks& hooks, const UpdateController* updates, const std::function<void()>& quit);
// The running program's.
void now();

} // namespace Relaunch

} // namespace kivano
