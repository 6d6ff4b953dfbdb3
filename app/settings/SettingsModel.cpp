/*
 * Stands between the settings pages and the services behind them. Reads go to Settings, often
 * through SettingsRules, and writes go back there; the notices observed in the constructor then
 * become the changed signal that makes pages refresh. Work beyond Settings, such as pruning
 * history or looking up foreign hotkeys, goes through functions in env_. The model also owns the
 * hotkey recorder, whose hooks switch the event filter on and off and turn results into stored
 * assignments and notes.
 */
#include "app/settings/SettingsModel.h"

#include "app/services/Settings.h"
#include "core/shell/URLCommandConsent.h"
#include "platform/notifications/NotificationCenter.h"

#include <QPointer>

namespace kivano {

SettingsModel::SettingsModel(Environment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment))
    , recorder_(env_.clock)
{
    for (const QString& name : {Notifications::settingsDidChange, Notifications::recordingStateDidChange,
                                Notifications::hotkeyRegistrationDidChange})
        env_.notifications->observe(name, this, [this](const Notification&) { announceChange(); });
    installRecorderHooks();
}

SettingsModel::~SettingsModel()
{
    // Stopping in the destructor body matters, because the hooks use filter_ and env_, which still
    // exist at this point.
    recorder_.stop();
}

void SettingsModel::installRecorderHooks()
{
    // The hooks hold a guarded pointer and do nothing once the model is gone.
    QPointer<SettingsModel> self(this);
    recorder_.hooks.started = [self](HotkeyAction action) {
        if (self)
            self->notes_.remove(action);
    };
    recorder_.hooks.recorded = [self](HotkeyAction action, const Hotkey& hotkey) {
        if (self)
            self->record(hotkey, action);
    };
    recorder_.hooks.cleared = [self](HotkeyAction action) {
        if (self)
            self->turnOffHotkey(action);
    };
    recorder_.hooks.invalidKey = [self](HotkeyAction action) {
        if (!self)
            return;
        self->env_.beep();
        // Nothing was stored in this case, so no settings notice will follow and the change has to
        // be announced by hand for the note to show.
        self->notes_.insert(action, {{ShortcutRecording::invalidKeyWarning(), true}});
        self->announceChange();
    };
    recorder_.hooks.beginListening = [self] {
        if (!self)
            return;
        // The environment is told before the filter starts taking keys; endListening undoes the
        // two steps in reverse order.
        self->env_.beginHotkeyRecording();
        self->filter_.install();
        self->announceChange();
    };
    recorder_.hooks.endListening = [self] {
        if (!self)
            return;
        self->filter_.remove();
        self->env_.endHotkeyRecording();
        self->announceChange();
    };
}

void SettingsModel::announceChange()
{
    emit changed();
}

void SettingsModel::setSection(std::optional<SettingsSection> section)
{
    // Choosing the section already shown returns before stop(), so a recording in progress there
    // goes on.
    if (section == section_)
        return;
    // A row listening for a key stops when its section goes away.
    recorder_.stop();
    section_ = section;
    emit sectionChanged(section_);
}

AppLanguage SettingsModel::language() const
{
    return settings().appLanguage();
}

void SettingsModel::setLanguage(AppLanguage language)
{
    settings().setAppLanguage(language);
    announceChange();
}

bool SettingsModel::languageNeedsRelaunch() const
{
    return language().needsRelaunch(env_.shownLanguage(), settings().systemLanguages());
}

QString SettingsModel::languageTitle(AppLanguage language) const
{
    return SettingsRules::languageTitle(language, settings().systemLanguages());
}

int SettingsModel::historyDays() const
{
    // Reports at least one day, so a stored 0 reads as 1.
    return std::max(1, settings().historyDays());
}

void SettingsModel::setHistoryDays(int days)
{
    settings().setHistoryDays(days);
    // The history is pruned at once with the new number, so choosing a shorter period takes effect
    // immediately and not at some later cleanup.
    env_.prune(days);
}

QList<SettingsRules::Folder> SettingsModel::folders() const
{
    return SettingsRules::folders(env_.folderPresets, settings().exportFolder());
}

QString SettingsModel::exportFolder() const
{
    return SettingsRules::standardizedPath(settings().exportFolder());
}

void SettingsModel::setExportFolder(const QString& path)
{
    const QString wanted = SettingsRules::standardizedPath(path);
    // Comparison uses standardized paths, but the folder's own spelling is what gets stored. A
    // path that matches no listed folder is ignored.
    for (const SettingsRules::Folder& folder : folders()) {
        if (SettingsRules::standardizedPath(folder.path) == wanted)
            return settings().setExportFolder(folder.path);
    }
}

int SettingsModel::windowBackground() const
{
    return SettingsRules::backgroundIndex(settings().windowBackground());
}

void SettingsModel::setWindowBackground(int index)
{
    settings().setWindowBackground(SettingsRules::backgroundAt(index, settings().windowBackground()));
}

int SettingsModel::windowBackgroundPadding() const
{
    return settings().windowBackground().padding;
}

void SettingsModel::setWindowBackgroundPadding(int padding)
{
    // The background is copied, changed in one field and written back whole, so its kind and other
    // fields survive.
    CaptureBackground background = settings().windowBackground();
    background.padding = padding;
    settings().setWindowBackground(background);
}

QString SettingsModel::allowedURLCommandsSummary() const
{
    return SettingsRules::urlCommandSummary(settings().allowedURLCommands(), env_.urlCommandTitle);
}

bool SettingsModel::hasAllowedURLCommands() const
{
    // The list is normalized first, so entries that normalization drops do not count as allowed
    // commands.
    return !URLCommandConsent::normalized(settings().allowedURLCommands()).isEmpty();
}

void SettingsModel::forgetAllowedURLCommands()
{
    settings().setAllowedURLCommands({});
}

QString SettingsModel::version() const
{
    return SettingsRules::versionText(env_.bundleInfo);
}

HotkeyAssignments SettingsModel::assignments() const
{
    return env_.assignments(settings().customHotkeys());
}

void SettingsModel::record(const Hotkey& hotkey, HotkeyAction action)
{
    QList<Hotkey> system = env_.systemHotkeys();
    const QList<Hotkey> screenshot = env_.screenshotHotkeys();
    // A combination on the screenshot list is kept out of the system list, so the verdict can tell
    // the two apart. For any other, heldElsewhere is asked, and a positive answer adds it to the
    // system list for this check.
    if (!screenshot.contains(hotkey) && env_.heldElsewhere(hotkey))
        system.append(hotkey);
    const HotkeyVerdict verdict = HotkeyCheck::verdict(hotkey, system, screenshot);
    HotkeyAssignments changed = assignments();
    // Works on a copy of the assignments and may also alter notes_. On success the copy is stored,
    // and that notice redraws the rows; on refusal the copy is dropped and the explicit
    // announcement shows the new notes.
    if (ShortcutRecording::record(hotkey, action, verdict, env_.productName, changed, notes_))
        store(changed);
    else
        announceChange();
}

void SettingsModel::turnOffHotkey(HotkeyAction action)
{
    HotkeyAssignments changed = assignments();
    ShortcutRecording::turnOff(action, changed, notes_);
    store(changed);
}

void SettingsModel::resetHotkey(HotkeyAction action)
{
    // Follows the same pattern as turnOffHotkey: load the assignments, let ShortcutRecording
    // change them together with the notes, then store the result.
    HotkeyAssignments changed = assignments();
    ShortcutRecording::reset(action, changed, notes_);
    store(changed);
}

void SettingsModel::resetAllHotkeys()
{
    // Notes go first, so the redraw caused by the setter no longer shows remarks about the old
    // shortcuts.
    notes_.clear();
    settings().setCustomHotkeys(CustomHotkeys());
}

void SettingsModel::store(const HotkeyAssignments& assignments)
{
    // The setter's change notice redraws the rows with the new notes.
    settings().setCustomHotkeys(assignments.custom());
}

} // namespace kivano
