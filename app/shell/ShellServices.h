#pragma once

#include "app/shell/CaptureHooks.h"
#include "app/shell/InstallHooks.h"
#include "app/shell/RecordingHooks.h"
#include "app/shell/StackHooks.h"
#include "core/shell/CustomHotkeys.h"
#include "core/store/DesktopChannel.h"
#include "core/shell/HotkeyAssignments.h"
#include "core/shell/KeyCombo.h"
#include "core/settings/SettingsSection.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace kivano {

class LoginItemPrompts;
class MediaCalls;
class QuitGuard;

// What the application shell asks of the other subsystems. Capture, recording, the stack and
// installation each have their group; the store, the settings, the windows and quitting are asked
// directly. `standard()` wires the program's own subsystems, reading movies through `media`; tests
// give their own functions, only in the groups they touch, to watch the shell call them.
struct ShellServices {
    static ShellServices standard(LoginItemPrompts& loginItemPrompts, MediaCalls& media);

    DesktopChannel channel = DesktopChannel::stable;

    CaptureHooks capture;
    RecordingHooks recording;
    StackHooks stack;
    InstallHooks install;

    // Store, settings and shared services.
    // Ends the process when another copy runs, handing it `request` (the items this launch was
    // given) when it listens.
    std::function<void(const QList<QUrl>& request)> claimSingleInstance;
    std::function<qint64()> historyDays;
    std::function<CustomHotkeys()> customHotkeys;
    std::function<std::optional<QString>()> hotkeyPreset;
    std::function<int()> stackCount;
    std::function<void()> removeTemporaryFiles;
    // Brings back recordings cut off by a crash and capture files that no record names; after
    // the launch's clean-up.
    std::function<void()> adoptUnindexedCaptures;
    std::function<void(int days)> prune;
    std::function<bool()> restoreLastClosed;
    std::function<void()> closeAll;
    std::function<void()> openCapturesFolder;
    std::function<void()> startTrackingOtherApps;
    std::function<void()> yieldIfActiveWithoutWindows;
    std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
    // The commands the user let run without asking again.
    std::function<QStringList()> allowedURLCommands;
    std::function<void(const QStringList&)> setAllowedURLCommands;

    // The desktop's screenshot shortcuts that clash with the registered keys are switched off;
    // those no longer clashing come back. An empty list gives every one back.
    std::function<void(const QList<KeyCombo>&)> claimSystemShortcuts;
    std::function<void()> claimAllSystemShortcuts;
    // Calls back whenever another application becomes active; `context` ends the observation.
    std::function<void(QObject* context, std::function<void()>)> observeActivations;

    // Windows and URL commands.
    std::function<void()> showHistory;
    // Shows the settings at a section; none keeps the current one.
    std::function<void(std::optional<SettingsSection>)> showSettings;
    std::function<void()> popUpStatusMenu;
    std::function<void(const QUrl&)> handleURL;
    // Shows the consent panel for a command; false when another one is open. The answer comes
    // later, once.
    std::function<bool(const QString& command, const QUrl&, std::function<void(bool allow, bool remember)>)>
        askConsent;

    // Quitting and relaunching.
    QuitGuard* quitGuard = nullptr;
    // Asks every annotation editor, then every trim editor, to close; true when none is left.
    std::function<bool()> closeAnnotationEditors;
    std::function<bool()> closeTrimEditors;
    // Starts a program that outlives this one; the error's description when it cannot start.
    std::function<std::optional<QString>(const QString& program, const QStringList& arguments)> startDetached;

    // The assignments of the moment, read afresh from the settings.
    HotkeyAssignments assignments() const;
};

} // namespace kivano
