/*
 * Tests the settings layer over a defaults file in a temporary home. Reads are checked by
 * replacing the file and asking the getters, which turn absent, mistyped or out-of-range values
 * into usable ones. Writes are checked through the getters, the raw defaults and the notification
 * that most setters post. The last tests cover a write made through a second defaults object and a
 * file that cannot be read at launch.
 */
#include "app/services/Settings.h"
#include "core/shell/HotkeyAction.h"
#include "core/shell/URLCommandConsent.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileFaults.h"
#include "platform/files/SafeFile.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/TempHome.h"

#include <QFile>
#include <QStandardPaths>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

using namespace kivano;
using nlohmann::json;

namespace {

const QString kRelease = QStringLiteral("ai.tamberlin.kivano");
const QString kDev = QStringLiteral("ai.tamberlin.kivano.dev");

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(QStringLiteral("test.settings"), home.configHome());
        // Counts posts and keeps the sender, so a test can tell both whether a setter announced
        // its change and which object did so.
        notifications.observe(Notifications::settingsDidChange, &notifications, [this](const Notification& n) {
            ++posts;
            lastObject = n.object;
        });
    }

    // Each call builds new settings over the same defaults and notification centre. The identifier
    // selects the channel, and with it the registered default hotkeys.
    std::unique_ptr<Settings> make(const QString& identifier = kRelease)
    {
        return std::make_unique<Settings>(*defaults, identifier, notifications);
    }

    // Puts a hand-written defaults file in place (a new file each time, so the change is seen
    // even within one tick of the file system's clock).
    void writeFile(const QByteArray& text)
    {
        ASSERT_TRUE(SafeFile::atomicWrite(defaults->filePath(), text));
    }

    test::TempHome home;
    std::unique_ptr<UserDefaults> defaults;
    NotificationCenter notifications;
    int posts = 0;
    QObject* lastObject = nullptr;
};

// One stored file and the expectations on what the getters make of it.
struct ReadCase {
    QByteArray file;
    std::function<void(const Settings&)> check;
};

} // namespace

TEST_F(SettingsTest, EveryStoredFormReadsItsDefaultOrNormalisedValue)
{
    // Asked for at run time, because the default export folder is the desktop of the current
    // environment.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const CaptureBackground wallpaper{CaptureBackground::Kind::wallpaper, 0, 1};
    // Stored data is an object with a "$data" key holding Base64, so the encoded background is
    // wrapped that way in the row that uses it.
    const QByteArray solid = CaptureBackground{CaptureBackground::Kind::solid, 3, 2}.encoded().toBase64();
    // Valid Base64 around bytes that are no background, so the failure comes after the Base64
    // layer and must lead to the default.
    const QByteArray garbage = QByteArray("not json").toBase64();
    // An absent key gives the default, while a present but unusable number is converted first and
    // then limited. So the timer is 5 when absent but 1 for "soon", and 45 is cut to 30. 1e300
    // ends at 1 rather than at the upper limit. For the history, 30.9 loses its fraction and gives
    // 30, and 99999999999 stops at INT_MAX.
    const ReadCase cases[] = {
        {"{}",
         [&](const Settings& s) {
             EXPECT_EQ(s.edge(), StackEdge::right);
             EXPECT_EQ(s.thumbnailSize(), ThumbnailSize::medium);
             EXPECT_TRUE(s.closeAfterUse());
             EXPECT_FALSE(s.copyAfterCapture());
             EXPECT_TRUE(s.playSound());
             EXPECT_EQ(s.hotkeyPreset(), HotkeyPreset::standard);
             EXPECT_EQ(s.historyDays(), 7);
             EXPECT_TRUE(s.hideDesktopIconsWhileCapturing());
             EXPECT_EQ(s.selfTimerSeconds(), 5);
             EXPECT_FALSE(s.includeCursorInTimer());
             EXPECT_EQ(s.recordingFormat(), RecordingFormat::mp4);
             // One false result for the whole chain proves that all three switches are off.
             EXPECT_FALSE(s.recordSystemAudio() || s.recordMicrophone() || s.highlightClicks());
             EXPECT_EQ(s.recordingFPS(), 30);
             EXPECT_FALSE(s.recordingScaleToOneX());
             EXPECT_TRUE(s.recordingCountdown() && s.recordCursor());
             EXPECT_EQ(s.gifFPS(), 15);
             EXPECT_EQ(s.gifWidth(), 1280);
             EXPECT_TRUE(s.customHotkeys().isEmpty());
             EXPECT_FALSE(s.useSystemSelection());
             EXPECT_EQ(s.windowBackground(), wallpaper);
             EXPECT_EQ(s.exportFolder(), desktop);
             EXPECT_FALSE(s.lastSelection());
             EXPECT_TRUE(s.claimedSystemShortcuts().isEmpty());
             EXPECT_TRUE(s.allowedURLCommands().isEmpty());
             EXPECT_EQ(s.appLanguage(), AppLanguage::system);
         }},
        {R"({"selfTimerSeconds": 0})", [](const Settings& s) { EXPECT_EQ(s.selfTimerSeconds(), 1); }},
        {R"({"selfTimerSeconds": -4})", [](const Settings& s) { EXPECT_EQ(s.selfTimerSeconds(), 1); }},
        {R"({"selfTimerSeconds": 45})", [](const Settings& s) { EXPECT_EQ(s.selfTimerSeconds(), 30); }},
        {R"({"selfTimerSeconds": 7})", [](const Settings& s) { EXPECT_EQ(s.selfTimerSeconds(), 7); }},
        {R"({"selfTimerSeconds": "12"})", [](const Settings& s) { EXPECT_EQ(s.selfTimerSeconds(), 12); }},
        {R"({"selfTimerSeconds": "soon"})", [](const Settings& s) { EXPECT_EQ(s.selfTimerSeconds(), 1); }},
        {R"({"selfTimerSeconds": 1e300})", [](const Settings& s) { EXPECT_EQ(s.selfTimerSeconds(), 1); }},
        {R"({"historyDays": 0})", [](const Settings& s) { EXPECT_EQ(s.historyDays(), 1); }},
        {R"({"historyDays": -3})", [](const Settings& s) { EXPECT_EQ(s.historyDays(), 1); }},
        {R"({"historyDays": 30.9})", [](const Settings& s) { EXPECT_EQ(s.historyDays(), 30); }},
        {R"({"historyDays": 99999999999})", [](const Settings& s) { EXPECT_EQ(s.historyDays(), INT_MAX); }},
        {R"({"historyDays": [14]})", [](const Settings& s) { EXPECT_EQ(s.historyDays(), 1); }},
        {R"({"recordingFPS": 24})", [](const Settings& s) { EXPECT_EQ(s.recordingFPS(), 30); }},
        {R"({"recordingFPS": 120})", [](const Settings& s) { EXPECT_EQ(s.recordingFPS(), 30); }},
        {R"({"recordingFPS": 60})", [](const Settings& s) { EXPECT_EQ(s.recordingFPS(), 60); }},
        {R"({"recordingFPS": "60"})", [](const Settings& s) { EXPECT_EQ(s.recordingFPS(), 60); }},
        {R"({"gifWidth": 1000, "gifFPS": 25})",
         [](const Settings& s) {
             // Only certain widths and rates are accepted, and another number falls back to the
             // default instead of the nearest choice: 1000 becomes 1280 and 25 becomes 15.
             EXPECT_EQ(s.gifWidth(), 1280);
             EXPECT_EQ(s.gifFPS(), 15);
         }},
        {R"({"gifWidth": 0, "gifFPS": 20})",
         [](const Settings& s) {
             // Zero is an accepted width, not a missing one. That is also why the object in the
             // next row reads as 0 and not as 1280: it converts to zero, which then passes.
             EXPECT_EQ(s.gifWidth(), 0);
             EXPECT_EQ(s.gifFPS(), 20);
         }},
        {R"({"gifWidth": {"w": 640}})", [](const Settings& s) { EXPECT_EQ(s.gifWidth(), 0); }},
        {R"({"thumbnailSize": "huge", "stackEdge": "LEFT"})",
         [](const Settings& s) {
             // An unknown name gives the default, and names are case-sensitive: "LEFT" is not
             // "left", so the edge stays right.
             EXPECT_EQ(s.thumbnailSize(), ThumbnailSize::medium);
             EXPECT_EQ(s.edge(), StackEdge::right);
         }},
        {R"({"thumbnailSize": "small", "stackEdge": "left", "recordingFormat": "gif"})",
         [](const Settings& s) {
             EXPECT_EQ(s.thumbnailSize(), ThumbnailSize::small);
             EXPECT_EQ(s.edge(), StackEdge::left);
             EXPECT_EQ(s.recordingFormat(), RecordingFormat::gif);
         }},
        {R"({"thumbnailSize": 3, "hotkeyPreset": ["optionShift"], "recordingFormat": "GIF"})",
         [](const Settings& s) {
             // A number or a list where a name is expected is treated like an unknown name.
             EXPECT_EQ(s.thumbnailSize(), ThumbnailSize::medium);
             EXPECT_EQ(s.hotkeyPreset(), HotkeyPreset::standard);
             EXPECT_EQ(s.recordingFormat(), RecordingFormat::mp4);
         }},
        {R"({"closeAfterUse": "no", "copyAfterCapture": "YES", "playSound": 0, "recordCursor": {}})",
         [](const Settings& s) {
             // Words count as booleans too, in either case shown. A value that cannot be converted
             // reads as false rather than as the default: the empty object switches the cursor
             // off, although its default is on.
             EXPECT_FALSE(s.closeAfterUse());
             EXPECT_TRUE(s.copyAfterCapture());
             EXPECT_FALSE(s.playSound());
             EXPECT_FALSE(s.recordCursor());
         }},
        {R"({"windowBackground": {"$data": ")" + garbage + R"("}})",
         [&](const Settings& s) { EXPECT_EQ(s.windowBackground(), wallpaper); }},
        {R"({"windowBackground": "solid"})", [&](const Settings& s) { EXPECT_EQ(s.windowBackground(), wallpaper); }},
        {R"({"windowBackground": {"$data": ")" + solid + R"("}})",
         [](const Settings& s) {
             EXPECT_EQ(s.windowBackground(), (CaptureBackground{CaptureBackground::Kind::solid, 3, 2}));
         }},
        {R"({"exportFolder": "/gone/folder"})",
         [](const Settings& s) { EXPECT_EQ(s.exportFolder(), QStringLiteral("/gone/folder")); }},
        {R"({"exportFolder": ["/a"]})", [&](const Settings& s) { EXPECT_EQ(s.exportFolder(), desktop); }},
        {R"({"lastSelection": {"x": 1, "y": 2, "width": 3, "height": 4}})",
         [](const Settings& s) { EXPECT_FALSE(s.lastSelection()); }},
        {R"({"lastSelection": {"display": 7, "x": 1, "y": 2, "width": "300", "height": 4}})",
         [](const Settings& s) { EXPECT_FALSE(s.lastSelection()); }},
        {R"({"lastSelection": {"display": 4294967296, "x": 1, "y": 2, "width": 3, "height": 4}})",
         [](const Settings& s) { EXPECT_FALSE(s.lastSelection()); }},
        {R"({"lastSelection": [7, 1, 2, 3, 4]})", [](const Settings& s) { EXPECT_FALSE(s.lastSelection()); }},
        {R"({"lastSelection": {"display": 4294967295, "x": 1.5, "y": 2, "width": 300, "height": 200.25}})",
         [](const Settings& s) {
             // 4294967295 is the largest 32-bit display number and is kept; the row with
             // 4294967296 gives no selection at all. A missing display or a width written as text
             // also rejects the whole selection, so no partly filled rectangle comes back.
             // Fractions in the rectangle are preserved.
             EXPECT_EQ(s.lastSelection(), (StoredSelection{4294967295u, QRectF(1.5, 2, 300, 200.25)}));
         }},
        {R"({"claimedSystemShortcuts": [28, "x"]})",
         [](const Settings& s) { EXPECT_TRUE(s.claimedSystemShortcuts().isEmpty()); }},
        {R"({"claimedSystemShortcuts": [28, 4294967296, -5, 30]})",
         [](const Settings& s) { EXPECT_EQ(s.claimedSystemShortcuts(), (QList<qint32>{28, -5, 30})); }},
        {R"({"claimedSystemShortcuts": {"0": 28}})",
         [](const Settings& s) { EXPECT_TRUE(s.claimedSystemShortcuts().isEmpty()); }},
        {R"({"allowedURLCommands": ["record-screen", "toggle-stack", "add", "record-screen"]})",
         [](const Settings& s) {
             // The result is filtered, freed of duplicates and sorted: "toggle-stack" is dropped
             // and the second "record-screen" vanishes. The shortcut rows above follow other
             // rules: one text element empties the whole list, while a number beyond 32 bits is
             // only left out, so 28, 4294967296, -5, 30 gives 28, -5, 30.
             EXPECT_EQ(s.allowedURLCommands(), (QStringList{"add", "record-screen"}));
         }},
        {R"({"allowedURLCommands": {"add": true}})",
         [](const Settings& s) { EXPECT_TRUE(s.allowedURLCommands().isEmpty()); }},
        {R"({"customHotkeys": [1, 2]})", [](const Settings& s) { EXPECT_TRUE(s.customHotkeys().isEmpty()); }},
        {R"({"AppleLanguages": {"0": "en"}})",
         [](const Settings& s) { EXPECT_EQ(s.appLanguage(), AppLanguage::system); }},
        {R"({"AppleLanguages": ["ko-KR"]})",
         [](const Settings& s) { EXPECT_EQ(s.appLanguage(), AppLanguage::korean); }},
        {R"({"selfTimerSeconds": 9, "closeAfterUse": false, "gifF)",
         [](const Settings& s) {
             // The complete pairs before the break are not salvaged: the 9 is ignored and the
             // default 5 applies.
             EXPECT_EQ(s.selfTimerSeconds(), 5) << "a truncated file reads as empty";
             EXPECT_TRUE(s.closeAfterUse());
         }},
    };
    // One object serves all the rows, so each getter has to notice the replaced file; values
    // cached from an earlier row would fail the next one.
    const auto settings = make();
    for (const ReadCase& c : cases) {
        // Adds the file's text to a failure message, since the checks run inside lambdas shared by
        // this loop.
        SCOPED_TRACE(c.file.constData());
        writeFile(c.file);
        c.check(*settings);
    }
}

TEST_F(SettingsTest, TheDevelopmentChannelRegistersOptionShiftAndEveryActionSwitchedOff)
{
    const auto settings = make(kDev);
    // Registered defaults live beside the stored values, not in the file, so creating the settings
    // must not create it.
    EXPECT_FALSE(QFile::exists(defaults->filePath())) << "registration writes nothing";
    EXPECT_EQ(settings->hotkeyPreset(), HotkeyPreset::optionShift);
    const CustomHotkeys hotkeys = settings->customHotkeys();
    EXPECT_EQ(hotkeys.dictionary.size(), 11u);
    for (const QString& action : HotkeyActions::allNames())
        EXPECT_EQ(hotkeys.dictionary.at(action.toStdString()), json::object()) << action.toStdString();

    CustomHotkeys custom;
    custom.dictionary["captureArea"] = json{{"keyCode", 21}, {"modifiers", 768}};
    settings->setCustomHotkeys(custom);
    EXPECT_EQ(settings->customHotkeys(), custom);
    // Storing an empty set removes the key instead of writing an empty object, which would
    // otherwise hide the registered default.
    settings->setCustomHotkeys(CustomHotkeys());
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("customHotkeys")));
    EXPECT_EQ(settings->customHotkeys(), hotkeys) << "the registered default applies again";
}

TEST_F(SettingsTest, SettersPostEvenForAnUnchangedValueExceptTheThreeExcluded)
{
    const auto settings = make();
    // The last field says whether the setter is expected to post. The selection appears twice,
    // once with a value and once cleared, so the four silent rows cover three settings.
    const struct {
        const char* name;
        std::function<void(Settings&)> set;
        bool posts;
    } setters[] = {
        {"edge", [](Settings& s) { s.setEdge(StackEdge::right); }, true},
        {"thumbnailSize", [](Settings& s) { s.setThumbnailSize(ThumbnailSize::large); }, true},
        {"closeAfterUse", [](Settings& s) { s.setCloseAfterUse(true); }, true},
        {"copyAfterCapture", [](Settings& s) { s.setCopyAfterCapture(true); }, true},
        {"playSound", [](Settings& s) { s.setPlaySound(false); }, true},
        {"hotkeyPreset", [](Settings& s) { s.setHotkeyPreset(HotkeyPreset::optionShift); }, true},
        {"historyDays", [](Settings& s) { s.setHistoryDays(0); }, true},
        {"hideDesktopIcons", [](Settings& s) { s.setHideDesktopIconsWhileCapturing(false); }, true},
        {"selfTimerSeconds", [](Settings& s) { s.setSelfTimerSeconds(45); }, true},
        {"includeCursorInTimer", [](Settings& s) { s.setIncludeCursorInTimer(true); }, true},
        {"recordingFormat", [](Settings& s) { s.setRecordingFormat(RecordingFormat::gif); }, true},
        {"recordSystemAudio", [](Settings& s) { s.setRecordSystemAudio(true); }, true},
        {"recordMicrophone", [](Settings& s) { s.setRecordMicrophone(true); }, true},
        {"highlightClicks", [](Settings& s) { s.setHighlightClicks(true); }, true},
        {"recordingFPS", [](Settings& s) { s.setRecordingFPS(60); }, true},
        {"recordingScaleToOneX", [](Settings& s) { s.setRecordingScaleToOneX(true); }, true},
        {"recordingCountdown", [](Settings& s) { s.setRecordingCountdown(false); }, true},
        {"recordCursor", [](Settings& s) { s.setRecordCursor(false); }, true},
        {"gifFPS", [](Settings& s) { s.setGifFPS(30); }, true},
        {"gifWidth", [](Settings& s) { s.setGifWidth(640); }, true},
        {"customHotkeys", [](Settings& s) { s.setCustomHotkeys(CustomHotkeys()); }, true},
        {"useSystemSelection", [](Settings& s) { s.setUseSystemSelection(true); }, true},
        {"windowBackground", [](Settings& s) { s.setWindowBackground({CaptureBackground::Kind::gradient, 2, 0}); }, true},
        {"exportFolder", [](Settings& s) { s.setExportFolder(QStringLiteral("/srv/shots")); }, true},
        {"allowedURLCommands", [](Settings& s) { s.setAllowedURLCommands({"add"}); }, true},
        {"lastSelection", [](Settings& s) { s.setLastSelection(StoredSelection{5, QRectF(0, 0, 10, 10)}); }, false},
        {"lastSelection none", [](Settings& s) { s.setLastSelection(std::nullopt); }, false},
        {"claimedSystemShortcuts", [](Settings& s) { s.setClaimedSystemShortcuts({28, 29}); }, false},
        {"appLanguage", [](Settings& s) { s.setAppLanguage(AppLanguage::english); }, false},
    };
    for (const auto& setter : setters) {
        // The second round stores the value that is already there, so it shows that a post does
        // not depend on a change. Some rows, such as the right edge, repeat the default even in
        // the first round.
        for (int round = 0; round < 2; ++round) {
            posts = 0;
            lastObject = nullptr;
            setter.set(*settings);
            // Read directly after the setter with no events run in between, so the post has to be
            // delivered synchronously.
            EXPECT_EQ(posts, setter.posts ? 1 : 0) << setter.name << " round " << round;
            if (setter.posts) {
                // The sender must be this settings object, so that an observer can tell whose
                // values changed.
                EXPECT_EQ(lastObject, settings.get()) << setter.name;
            }
        }
    }
}

TEST_F(SettingsTest, SettersStoreWhatTheGettersReadBack)
{
    const auto settings = make();
    settings->setHistoryDays(-2);
    // Limits are applied on reading, not on writing: the file holds -2 while the getter below
    // answers 1.
    EXPECT_EQ(defaults->integerFor(QStringLiteral("historyDays")), -2) << "stored unchanged";
    EXPECT_EQ(settings->historyDays(), 1);
    settings->setSelfTimerSeconds(12);
    EXPECT_EQ(settings->selfTimerSeconds(), 12);
    settings->setEdge(StackEdge::left);
    EXPECT_EQ(settings->edge(), StackEdge::left);
    // The edge is stored by name, the same text that the read cases use.
    EXPECT_EQ(defaults->stringFor(QStringLiteral("stackEdge")), QStringLiteral("left"));
    const CaptureBackground ocean{CaptureBackground::Kind::gradient, 1, 2};
    settings->setWindowBackground(ocean);
    EXPECT_EQ(settings->windowBackground(), ocean);
    settings->setAllowedURLCommands({"toggle-stack", "add"});
    // The raw list keeps its order and the name that is not allowed; filtering happens only in the
    // getter below, which returns just "add".
    EXPECT_EQ(defaults->stringListFor(QStringLiteral("allowedURLCommands")), (QStringList{"toggle-stack", "add"}));
    EXPECT_EQ(settings->allowedURLCommands(), QStringList{"add"});

    // The display number lies above the largest signed 32-bit value, so a round trip through a
    // signed integer would change it.
    const StoredSelection area{0xDEADBEEF, QRectF(10.5, 20, 640, 480)};
    settings->setLastSelection(area);
    EXPECT_EQ(settings->lastSelection(), area);
    settings->setLastSelection(std::nullopt);
    // Clearing removes the key, so no empty selection stays behind in the file.
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("lastSelection")));

    settings->setClaimedSystemShortcuts({30, 28});
    // The order given is kept, unlike the allowed commands, which the getter sorts.
    EXPECT_EQ(settings->claimedSystemShortcuts(), (QList<qint32>{30, 28}));

    settings->setAppLanguage(AppLanguage::english);
    // The language is stored as a list with one code, the form in which a hand-written file is
    // read as well.
    EXPECT_EQ(defaults->stringListFor(QStringLiteral("AppleLanguages")), QStringList{"en"});
    EXPECT_EQ(settings->appLanguage(), AppLanguage::english);
    settings->setAppLanguage(AppLanguage::system);
    // Following the system is expressed by the absence of the key, not by a stored value of its
    // own.
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("AppleLanguages")));
    EXPECT_EQ(settings->appLanguage(), AppLanguage::system);
}

TEST_F(SettingsTest, ReadsFollowWritesMadeByAnotherPath)
{
    const auto settings = make();
    // A second object on the same file, standing for another writer; the settings hold no
    // reference to it and must pick up the change from the file.
    UserDefaults other(QStringLiteral("test.settings"), home.configHome());
    other.set(QStringLiteral("gifFPS"), 30);
    EXPECT_EQ(settings->gifFPS(), 30);
}

// A settings file that cannot be read at launch: the program runs on the defaults, a change made
// meanwhile leaves the file as it is, and the next launch that can read it has every value back.
TEST_F(SettingsTest, AFileThatCannotBeReadAtLaunchKeepsItsValuesForTheNextLaunch)
{
    const QByteArray text = R"({"allowedURLCommands": ["record-screen"], "recordingCountdown": false})";
    writeFile(text);
    {
        // Reads fail for as long as this object lives, so the block marks the time in which the
        // file is unreadable.
        FileFaults::Injected unreadable({FileFaults::Step::read});
        const auto settings = make();
        EXPECT_TRUE(settings->recordingCountdown()) << "the default while the file cannot be read";
        // Both setters run against values that could not be loaded. Writing now would replace the
        // file with only these changes and lose the rest, so the file must stay untouched.
        settings->setRecordingCountdown(false);
        settings->setAllowedURLCommands({"add"});
    }
    // Read directly and compared byte for byte, past the defaults object, which could answer from
    // memory.
    QFile file(defaults->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);

    // A new defaults object stands for the next launch. The settings built over the old one ended
    // with the block above, so replacing it leaves none of them behind.
    defaults = std::make_unique<UserDefaults>(QStringLiteral("test.settings"), home.configHome());
    const auto settings = make();
    EXPECT_FALSE(settings->recordingCountdown());
    // The stored list is back, not the "add" that was set while the file was unreadable.
    EXPECT_EQ(settings->allowedURLCommands(), QStringList{"record-screen"});
}
