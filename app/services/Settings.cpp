/*
 * Keeps the user's preferences as typed values on top of a key-value store. The constructor
 * registers values for many of the keys, which answer a read while nothing is stored, and the
 * getters then repair what they read. Setters write what they are given unchecked, mostly through
 * store, which also announces the change. No value is cached here, so two reads in a row can
 * differ.
 */
#include "app/services/Settings.h"

#include "core/store/DesktopChannel.h"
#include "core/shell/HotkeyAction.h"
#include "core/shell/URLCommandConsent.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/process/PerApplication.h"

#include <QStandardPaths>
#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

namespace kivano {

using nlohmann::json;

namespace {

const QString kAppleLanguages = QStringLiteral("AppleLanguages");

// Bounds a 64-bit value before narrowing it. Without the clamp 4294967297 would wrap to 1; here it
// becomes INT_MAX.
int clampedToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// Reads an enum stored as its raw text. A text that fromRawValue does not know ends in the
// fallback, so an unknown name does not fail the read.
template <typename E>
E enumValue(const UserDefaults& defaults, const char* key, E fallback)
{
    return fromRawValue<E>(defaults.stringFor(QLatin1String(key)).value_or(QString())).value_or(fallback);
}

// A display number: a whole number in the unsigned 32-bit range.
std::optional<quint32> displayNumberOf(const json& value)
{
    // The JSON library keeps signed and unsigned integers apart, so both forms are tested.
    // 4294967296 fails here and again below, as is_number_integer also holds for unsigned numbers;
    // a fraction such as 1.5 matches neither.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= UINT32_MAX)
        return quint32(value.get<std::uint64_t>());
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= UINT32_MAX)
        return quint32(value.get<std::int64_t>());
    return std::nullopt;
}

// Takes integers as well as fractions, so a stored 100 reads as 100.0. An absent key or a value of
// another type gives none instead of an exception.
std::optional<double> doubleOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

} // namespace

Settings::Settings(UserDefaults& defaults, const std::optional<QString>& bundleIdentifier,
                   NotificationCenter& notifications)
    : defaults_(defaults), notifications_(notifications)
{
    registerDefaults(bundleIdentifier);
}

Settings& Settings::shared()
{
    return PerApplication::object<Settings>([] {
        return new Settings(UserDefaults::standard(), Bundle::identifier(), NotificationCenter::defaultCenter());
    });
}

// Registered values stand in for absent ones; the fallbacks inside the getters serve stored values
// that are unusable. Keys such as windowBackground, exportFolder and lastSelection are not
// registered, so their getters handle absence themselves.
void Settings::registerDefaults(const std::optional<QString>& bundleIdentifier)
{
    defaults_.registerDefaults(json{
        {"stackEdge", "right"},
        {"thumbnailSize", "medium"},
        {"closeAfterUse", true},
        {"copyAfterCapture", false},
        {"playSound", true},
        {"hotkeyPreset", "standard"},
        {"historyDays", 7},
        {"hideDesktopIconsWhileCapturing", true},
        {"selfTimerSeconds", 5},
        {"includeCursorInTimer", false},
        {"recordingFormat", "mp4"},
        {"recordSystemAudio", false},
        {"recordMicrophone", false},
        {"highlightClicks", false},
        {"recordingFPS", 30},
        {"recordingScaleToOneX", false},
        {"recordingCountdown", true},
        {"recordCursor", true},
        {"gifFPS", 15},
        {"gifWidth", 1280},
    });
    const DesktopChannel channel(bundleIdentifier);
    // The dev channel names hotkeyPreset a second time with a different value, so this
    // registration has to follow the common one. Its customHotkeys are derived from the names of
    // all hotkey actions.
    if (channel == DesktopChannel::dev) {
        defaults_.registerDefaults(json{
            {"hotkeyPreset", "optionShift"},
            {"customHotkeys", channel.initialHotkeys(HotkeyActions::allNames()).dictionary},
        });
    }
}

bool Settings::boolValue(const char* key) const
{
    return defaults_.boolFor(QLatin1String(key));
}

// Writes first and posts after, so an observer that reads back on the notification finds the new
// value. The old value is not compared: setting the same value again posts again.
void Settings::store(const char* key, const json& value)
{
    defaults_.set(QLatin1String(key), value);
    changed();
}

void Settings::changed()
{
    notifications_.post(Notifications::settingsDidChange, this);
}

StackEdge Settings::edge() const
{
    return enumValue(defaults_, "stackEdge", StackEdge::right);
}

void Settings::setEdge(StackEdge edge)
{
    store("stackEdge", rawValue(edge).toStdString());
}

ThumbnailSize Settings::thumbnailSize() const
{
    return enumValue(defaults_, "thumbnailSize", ThumbnailSize::medium);
}

void Settings::setThumbnailSize(ThumbnailSize size)
{
    store("thumbnailSize", rawValue(size).toStdString());
}

bool Settings::closeAfterUse() const
{
    return boolValue("closeAfterUse");
}

void Settings::setCloseAfterUse(bool on)
{
    store("closeAfterUse", on);
}

bool Settings::copyAfterCapture() const
{
    return boolValue("copyAfterCapture");
}

void Settings::setCopyAfterCapture(bool on)
{
    store("copyAfterCapture", on);
}

bool Settings::playSound() const
{
    return boolValue("playSound");
}

void Settings::setPlaySound(bool on)
{
    store("playSound", on);
}

HotkeyPreset Settings::hotkeyPreset() const
{
    return enumValue(defaults_, "hotkeyPreset", HotkeyPreset::standard);
}

void Settings::setHotkeyPreset(HotkeyPreset preset)
{
    store("hotkeyPreset", rawValue(preset).toStdString());
}

// The floor of 1 covers a stored 0 or negative number, which both read as 1; the setter does not
// apply it.
int Settings::historyDays() const
{
    return std::max(1, clampedToInt(defaults_.integerFor(QStringLiteral("historyDays"))));
}

void Settings::setHistoryDays(int days)
{
    store("historyDays", days);
}

bool Settings::hideDesktopIconsWhileCapturing() const
{
    return boolValue("hideDesktopIconsWhileCapturing");
}

void Settings::setHideDesktopIconsWhileCapturing(bool on)
{
    store("hideDesktopIconsWhileCapturing", on);
}

// Clamped to 1 to 30 while still 64-bit, so the narrowing to int cannot overflow: 45 reads as 30
// and 0 as 1.
int Settings::selfTimerSeconds() const
{
    return int(std::clamp<qint64>(defaults_.integerFor(QStringLiteral("selfTimerSeconds")), 1, 30));
}

void Settings::setSelfTimerSeconds(int seconds)
{
    store("selfTimerSeconds", seconds);
}

bool Settings::includeCursorInTimer() const
{
    return boolValue("includeCursorInTimer");
}

void Settings::setIncludeCursorInTimer(bool on)
{
    store("includeCursorInTimer", on);
}

RecordingFormat Settings::recordingFormat() const
{
    return enumValue(defaults_, "recordingFormat", RecordingFormat::mp4);
}

void Settings::setRecordingFormat(RecordingFormat format)
{
    store("recordingFormat", rawValue(format).toStdString());
}

bool Settings::recordSystemAudio() const
{
    return boolValue("recordSystemAudio");
}

void Settings::setRecordSystemAudio(bool on)
{
    store("recordSystemAudio", on);
}

bool Settings::recordMicrophone() const
{
    return boolValue("recordMicrophone");
}

void Settings::setRecordMicrophone(bool on)
{
    store("recordMicrophone", on);
}

bool Settings::highlightClicks() const
{
    return boolValue("highlightClicks");
}

void Settings::setHighlightClicks(bool on)
{
    store("highlightClicks", on);
}

// Just two rates come out: 60 stays, and anything else, such as 50, reads as 30.
int Settings::recordingFPS() const
{
    return defaults_.integerFor(QStringLiteral("recordingFPS")) == 60 ? 60 : 30;
}

void Settings::setRecordingFPS(int fps)
{
    store("recordingFPS", fps);
}

bool Settings::recordingScaleToOneX() const
{
    return boolValue("recordingScaleToOneX");
}

void Settings::setRecordingScaleToOneX(bool on)
{
    store("recordingScaleToOneX", on);
}

bool Settings::recordingCountdown() const
{
    return boolValue("recordingCountdown");
}

void Settings::setRecordingCountdown(bool on)
{
    store("recordingCountdown", on);
}

bool Settings::recordCursor() const
{
    return boolValue("recordCursor");
}

void Settings::setRecordCursor(bool on)
{
    store("recordCursor", on);
}

int Settings::gifFPS() const
{
    const qint64 fps = defaults_.integerFor(QStringLiteral("gifFPS"));
    // A number off the list is not moved to its nearest neighbour but replaced by the registered
    // default: 12 and 60 both read as 15.
    return fps == 10 || fps == 15 || fps == 20 || fps == 30 ? int(fps) : 15;
}

void Settings::setGifFPS(int fps)
{
    store("gifFPS", fps);
}

int Settings::gifWidth() const
{
    const qint64 width = defaults_.integerFor(QStringLiteral("gifWidth"));
    // Zero is an accepted width and passes unchanged, while 1000 reads as 1280. A new width has to
    // be added here too, or its stored value would be replaced on reading.
    return width == 480 || width == 640 || width == 800 || width == 1280 || width == 0 ? int(width) : 1280;
}

void Settings::setGifWidth(int width)
{
    store("gifWidth", width);
}

CustomHotkeys Settings::customHotkeys() const
{
    return CustomHotkeys(defaults_.dictionaryFor(QStringLiteral("customHotkeys")));
}

void Settings::setCustomHotkeys(const CustomHotkeys& hotkeys)
{
    // An empty set is kept as an absent key, not as an empty dictionary. Removing it bypasses
    // store, so the change is posted by hand.
    if (hotkeys.isEmpty()) {
        defaults_.remove(QStringLiteral("customHotkeys"));
        changed();
        return;
    }
    store("customHotkeys", hotkeys.dictionary);
}

bool Settings::useSystemSelection() const
{
    return boolValue("useSystemSelection");
}

void Settings::setUseSystemSelection(bool on)
{
    store("useSystemSelection", on);
}

CaptureBackground Settings::windowBackground() const
{
    const auto data = defaults_.dataFor(QStringLiteral("windowBackground"));
    const auto decoded = data ? CaptureBackground::decoded(*data) : std::nullopt;
    return decoded.value_or(CaptureBackground{CaptureBackground::Kind::wallpaper, 0, 1});
}

// Writes encoded bytes with setData, the form windowBackground reads, so it bypasses store and
// posts the change itself.
void Settings::setWindowBackground(const CaptureBackground& background)
{
    defaults_.setData(QStringLiteral("windowBackground"), background.encoded());
    changed();
}

QString Settings::exportFolder() const
{
    if (const auto path = defaults_.stringFor(QStringLiteral("exportFolder")))
        return *path;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void Settings::setExportFolder(const QString& path)
{
    store("exportFolder", path.toStdString());
}

// All five numbers or nothing: a missing side or a display number out of range discards the whole
// selection, so no gap is filled with a zero.
std::optional<StoredSelection> Settings::lastSelection() const
{
    const auto stored = defaults_.dictionaryFor(QStringLiteral("lastSelection"));
    if (!stored)
        return std::nullopt;
    const auto display = stored->contains("display") ? displayNumberOf(stored->at("display")) : std::nullopt;
    const auto x = doubleOf(*stored, "x");
    const auto y = doubleOf(*stored, "y");
    const auto width = doubleOf(*stored, "width");
    const auto height = doubleOf(*stored, "height");
    if (!display || !x || !y || !width || !height)
        return std::nullopt;
    return StoredSelection{*display, QRectF(*x, *y, *width, *height)};
}

void Settings::setLastSelection(const std::optional<StoredSelection>& selection)
{
    const QString key = QStringLiteral("lastSelection");
    if (!selection) {
        defaults_.remove(key);
        return;
    }
    // The display and the rectangle go in as one dictionary, so a reader does not meet a new
    // rectangle with an old display.
    const QRectF& r = selection->rect;
    defaults_.set(key, json{{"display", selection->displayID},
                            {"x", r.x()},
                            {"y", r.y()},
                            {"width", r.width()},
                            {"height", r.height()}});
}

// Two kinds of bad entry are treated differently. A non-integer discards the whole list, while an
// integer outside 32 bits is skipped alone: 5, 3000000000, 7 reads as 5, 7, but a text among them
// gives an empty list.
QList<qint32> Settings::claimedSystemShortcuts() const
{
    const auto stored = defaults_.arrayFor(QStringLiteral("claimedSystemShortcuts"));
    QList<qint32> identifiers;
    if (!stored)
        return identifiers;
    for (const json& element : *stored) {
        if (!element.is_number_integer())
            return {};
        // Unsigned numbers are compared as unsigned. Read as signed, 18446744073709551615 would
        // turn into -1 and pass the range test.
        if (element.is_number_unsigned() ? element.get<std::uint64_t>() > std::uint64_t(INT32_MAX)
                                         : element.get<std::int64_t>() < INT32_MIN
                                             || element.get<std::int64_t>() > INT32_MAX)
            continue;
        identifiers.append(qint32(element.get<std::int64_t>()));
    }
    return identifiers;
}

bool Settings::setClaimedSystemShortcuts(const QList<qint32>& identifiers)
{
    json list = json::array();
    for (qint32 identifier : identifiers)
        list.push_back(identifier);
    return defaults_.set(QStringLiteral("claimedSystemShortcuts"), list);
}

// Normalised on reading, not on writing, so a list altered outside the program meets the same
// rules as one set here.
QStringList Settings::allowedURLCommands() const
{
    return URLCommandConsent::normalized(
        defaults_.stringListFor(QStringLiteral("allowedURLCommands")).value_or(QStringList()));
}

void Settings::setAllowedURLCommands(const QStringList& commands)
{
    json list = json::array();
    for (const QString& command : commands)
        list.push_back(command.toStdString());
    store("allowedURLCommands", list);
}

AppLanguage Settings::appLanguage() const
{
    // The program's own domain only: a read through the merged defaults would see the system's.
    if (!defaults_.hasStoredValue(kAppleLanguages))
        return AppLanguage(std::nullopt);
    return AppLanguage(defaults_.stringListFor(kAppleLanguages));
}

// A language without a list of codes removes the key instead of storing an empty list, since
// appLanguage takes the key's presence as a choice made for this program.
void Settings::setAppLanguage(AppLanguage language)
{
    const auto languages = language.appleLanguages();
    if (!languages) {
        defaults_.remove(kAppleLanguages);
        return;
    }
    json list = json::array();
    for (const QString& code : *languages)
        list.push_back(code.toStdString());
    defaults_.set(kAppleLanguages, list);
}

QStringList Settings::systemLanguages() const
{
    return UserDefaults::systemLanguages();
}

} // namespace kivano
