/*
 * Sets up the takeover of the system's screenshot shortcuts and logs what its operations did.
 * shared() makes the backend first, then the object that borrows it, with the claim record read
 * and written through Settings. The claim functions work on whichever object they are given.
 */
#include "app/shell/ShortcutTakeover.h"

#include "app/services/Settings.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"
#include "platform/systemshortcuts/SystemShortcutsFile.h"

namespace kivano::ShortcutTakeover {

namespace {

void log(const SystemShortcuts::Outcome& outcome)
{
    // An unsaved record is reported ahead of any change; an outcome that changed nothing leaves no
    // line.
    if (outcome.recordNotSaved)
        qCCritical(Log::app) << "macOS screenshot shortcuts: claim record not saved, leaving them on";
    else if (outcome.changedAnything())
        qCInfo(Log::app).noquote() << "macOS screenshot shortcuts" << outcome.summary();
}

} // namespace

SystemShortcuts& shared()
{
    SystemShortcutsBackend* backend =
        PerApplication::object<std::unique_ptr<SystemShortcutsBackend>>([] {
            auto found = SystemShortcutsFile::fromEnvironment();
            if (!found)
                qCCritical(Log::app)
                    << "desktop screenshot shortcuts: no shortcut store (KIVANO_SYSTEM_SHORTCUTS_FILE unset)";
            // A null result is wrapped and kept too, so SystemShortcuts can be handed a null
            // backend.
            return new std::unique_ptr<SystemShortcutsBackend>(std::move(found));
        }).get();
    return PerApplication::object<SystemShortcuts>([backend] {
        return new SystemShortcuts(
            backend, {[] { return Settings::shared().claimedSystemShortcuts(); },
                      [](const QList<qint32>& ids) { return Settings::shared().setClaimedSystemShortcuts(ids); }});
    });
}

void claim(SystemShortcuts& shortcuts, const QList<KeyCombo>& registered)
{
    log(shortcuts.claim(registered));
}

void claimAllForRecording(SystemShortcuts& shortcuts)
{
    log(shortcuts.claimAllForRecording());
}

} // namespace kivano::ShortcutTakeover
