#pragma once

#include "core/store/AppLanguage.h"
#include "core/capture/CaptureBackground.h"
#include "core/shell/CustomHotkeys.h"
#include "core/settings/SettingsValues.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kivano {

class NotificationCenter;
class UserDefaults;

// The typed facade over the program's user defaults. Creating it registers the defaults; every
// read goes to the defaults with a fixed normalisation, so a damaged or out-of-range stored value
// never reaches a caller; every setter writes at once and, except those of the previous area,
// the claimed system shortcuts and the language, posts "Kivano.settingsDidChange". GUI thread only.
class Settings : public QObject {
    Q_OBJECT
public:
    // `bundleIdentifier` picks the channel whose defaults are registered.
    Settings(UserDefaults& defaults, const std::optional<QString>& bundleIdentifier,
             NotificationCenter& notifications);
    // Over the standard defaults of the running bundle identifier.
    static Settings& shared();

    StackEdge edge() const;
    void setEdge(StackEdge edge);
    ThumbnailSize thumbnailSize() const;
    void setThumbnailSize(ThumbnailSize size);
    bool closeAfterUse() const;
    void setCloseAfterUse(bool on);
    bool copyAfterCapture() const;
    void setCopyAfterCapture(bool on);
    bool playSound() const;
    void setPlaySound(bool on);
    HotkeyPreset hotkeyPreset() const;
    void setHotkeyPreset(HotkeyPreset preset);
    int historyDays() const;
    void setHistoryDays(int days);
    bool hideDesktopIconsWhileCapturing() const;
    void setHideDesktopIconsWhileCapturing(bool on);
    int selfTimerSeconds() const;
    void setSelfTimerSeconds(int seconds);
    bool includeCursorInTimer() const;
    void setIncludeCursorInTimer(bool on);
    RecordingFormat recordingFormat() const;
    void setRecordingFormat(RecordingFormat format);
    bool recordSystemAudio() const;
    void setRecordSystemAudio(bool on);
    bool recordMicrophone() const;
    void setRecordMicrophone(bool on);
    bool highlightClicks() const;
    void setHighlightClicks(bool on);
    int recordingFPS() const;
    void setRecordingFPS(int fps);
    bool recordingScaleToOneX() const;
    void setRecordingScaleToOneX(bool on);
    bool recordingCountdown() const;
    void setRecordingCountdown(bool on);
    bool recordCursor() const;
    void setRecordCursor(bool on);
    int gifFPS() const;
    void setGifFPS(int fps);
    int gifWidth() const;
    void setGifWidth(int width);
    CustomHotkeys customHotkeys() const;
    void setCustomHotkeys(const CustomHotkeys& hotkeys);
    bool useSystemSelection() const;
    void setUseSystemSelection(bool on);
    CaptureBackground windowBackground() const;
    void setWindowBackground(const CaptureBackground& background);
    // A folder path; the desktop folder when none is stored.
    QString exportFolder() const;
    void setExportFolder(const QString& path);
    std::optional<StoredSelection> lastSelection() const;
    void setLastSelection(const std::optional<StoredSelection>& selection);
    QList<qint32> claimedSystemShortcuts() const;
    // False when the list did not reach the disk.
    bool setClaimedSystemShortcuts(const QList<qint32>& identifiers);
    QStringList allowedURLCommands() const;
    void setAllowedURLCommands(const QStringList& commands);
    // The language forced in the program's own defaults; takes effect at the next launch.
    AppLanguage appLanguage() const;
    void setAppLanguage(AppLanguage language);
    // The user's preferred languages.
    QStringList systemLanguages() const;

private:
    void registerDefaults(const std::optional<QString>& bundleIdentifier);
    bool boolValue(const char* key) const;
    void store(const char* key, const nlohmann::json& value);
    void changed();

    UserDefaults& defaults_;
    NotificationCenter& notifications_;
};

} // namespace kivano
