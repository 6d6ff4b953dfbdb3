#pragma once

#include "app/recording/RecordingController.h"
#include "app/settings/HotkeyRecorderFilter.h"
#include "core/store/AppLanguage.h"
#include "core/capture/CaptureBackground.h"
#include "core/shell/HotkeyAction.h"
#include "core/shell/HotkeyAssignments.h"
#include "core/settings/HotkeyRecorder.h"
#include "core/settings/SettingsRules.h"
#include "core/settings/SettingsSection.h"
#include "core/settings/ShortcutRecording.h"

#include <QJsonObject>
#include <QObject>
#include <functional>
#include <optional>

namespace kivano {

class LoginItems;
class NotificationCenter;
class Settings;
class TelemetrySession;
struct TelemetryAvailability;

// What the settings window reads and writes: the selected section, the hot-key recorder with
// its notes, and every setting the sections edit. It announces `changed()` whenever a setting,
// the recording state or the hot-key registration changes anywhere in the program, so the
// sections, which keep no state, read everything again. GUI thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    // The services the model reaches; `standard()` gives the running program's.
    struct Environment {
        Settings* settings = nullptr;
        NotificationCenter* notifications = nullptr;
        // Seconds on a monotonic clock, for the recorder.
        std::function<double()> clock;
        std::function<void(int days)> prune;
        std::function<RecordingController::Phase()> recordingPhase;
        // The localisation the running program shows ("ko" or "en").
        std::function<QString()> shownLanguage;
        std::function<void()> relaunch;
        // The login item, and the usage statistics of this run (no session while unavailable).
        LoginItems* loginItems = nullptr;
        std::function<const TelemetryAvailability&()> statisticsAvailability;
        std::function<TelemetrySession*()> statisticsSession;
        std::function<void(bool on)> setSendingStatistics;
        QJsonObject bundleInfo;
        QString productName;
        QList<SettingsRules::Folder> folderPresets;
        std::function<QString(const QString& command)> urlCommandTitle;
        // The program's global hot keys.
        std::function<HotkeyAssignments(const CustomHotkeys&)> assignments;
        std::function<void()> beginHotkeyRecording;
        std::function<void()> endHotkeyRecording;
        std::function<QList<HotkeyAction>()> failedHotkeys;
        std::function<QList<HotkeyAction>()> conflictedHotkeys;
        // The desktop's own shortcuts that are on, and the screenshot shortcuts taken over.
        std::function<QList<Hotkey>()> systemHotkeys;
        std::function<QList<Hotkey>()> screenshotHotkeys;
        // Another program holds the combination.
        std::function<bool(const Hotkey&)> heldElsewhere;
        // The system beep for a refused key.
        std::function<void()> beep;

        static Environment standard();
    };

    explicit SettingsModel(Environment environment, QObject* parent = nullptr);
    ~SettingsModel() override;

    Settings& settings() const { return *env_.settings; }
    const Environment& environment() const { return env_; }

    std::optional<SettingsSection> section() const { return section_; }
    void setSection(std::optional<SettingsSection> section);

    AppLanguage language() const;
    void setLanguage(AppLanguage language);
    bool languageNeedsRelaunch() const;
    QString languageTitle(AppLanguage language) const;
    RecordingController::Phase recordingPhase() const { return env_.recordingPhase(); }
    void relaunch() const { env_.relaunch(); }

    // The stored keep period, at least 1.
    int historyDays() const;
    // Stores the period and prunes closed captures older than it at once.
    void setHistoryDays(int days);

    QList<SettingsRules::Folder> folders() const;
    QString exportFolder() const;
    // Stores the choice with that standardized path; a path that is no choice changes nothing.
    void setExportFolder(const QString& path);

    int windowBackground() const;
    void setWindowBackground(int index);
    int windowBackgroundPadding() const;
    void setWindowBackgroundPadding(int padding);

    QString allowedURLCommandsSummary() const;
    bool hasAllowedURLCommands() const;
    void forgetAllowedURLCommands();

    QString version() const;

    // The login-item switch: on while the autostart entry is enabled. Writing registers or
    // unregisters (a failure shows its toast) and reads the real status again.
    bool opensAtLogin() const;
    void setOpensAtLogin(bool on);

    // The usage-statistics switch: on exactly while a session runs and may send.
    const TelemetryAvailability& statisticsAvailability() const { return env_.statisticsAvailability(); }
    bool sendsUsageStatistics() const;
    void setSendsUsageStatistics(bool on) { env_.setSendingStatistics(on); }

    // Hot keys.
    HotkeyRecorder& recorder() { return recorder_; }
    const HotkeyNotes& hotkeyNotes() const { return notes_; }
    HotkeyAssignments assignments() const;
    QList<HotkeyAction> failedHotkeys() const { return env_.failedHotkeys(); }
    QList<HotkeyAction> conflictedHotkeys() const { return env_.conflictedHotkeys(); }
    void record(const Hotkey& hotkey, HotkeyAction action);
    void turnOffHotkey(HotkeyAction action);
    void resetHotkey(HotkeyAction action);
    void resetAllHotkeys();

    // Every section reads its values again.
    void announceChange();

signals:
    void changed();
    void sectionChanged(std::optional<kivano::SettingsSection> section);

private:
    void store(const HotkeyAssignments& assignments);
    void installRecorderHooks();

    Environment env_;
    std::optional<SettingsSection> section_ = SettingsSection::general;
    HotkeyRecorder recorder_;
    HotkeyRecorderFilter filter_{recorder_};
    HotkeyNotes notes_;
};

} // namespace kivano
