/*
 * Checks the small rules that turn stored settings into what a settings window offers: section
 * names, lists of choices, folders, version and language texts, a summary of URL commands,
 * background positions and the sidebar width. Each function works from its arguments alone, so the
 * tests are tables of inputs and results. A theme runs through them: a stored value that is
 * unusual or missing still gives a usable result.
 */
#include "core/settings/SettingsRules.h"
#include "core/settings/SettingsSection.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kivano;
using SettingsRules::Folder;

namespace {

// These paths are already in standard form, so a match has to come from tidying up the current
// path.
const QList<Folder> kPresets = {
    {QString::fromUtf8("데스크탑"), "/home/u/Desktop"},
    {QString::fromUtf8("다운로드"), "/home/u/Downloads"},
    {QString::fromUtf8("사진/Kivano"), "/home/u/Pictures/Kivano"},
};

} // namespace

TEST(SettingsSection, ParsesExactlyTheFiveCaseNames)
{
    // The match is exact: a capital letter or a leading space is enough to be refused, and nothing
    // is trimmed or converted.
    const struct {
        QString text;
        std::optional<SettingsSection> section;
    } cases[] = {
        {"general", SettingsSection::general},
        {"stack", SettingsSection::stack},
        {"capture", SettingsSection::capture},
        {"recording", SettingsSection::recording},
        {"shortcuts", SettingsSection::shortcuts},
        {"Recording", std::nullopt},
        {"", std::nullopt},
        {" recording", std::nullopt},
        {"history", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsSections::fromRawValue(c.text), c.section) << c.text.toStdString();
    // Goes through the list itself, so a section added to allCases is checked here even without a
    // row above.
    for (SettingsSection section : SettingsSections::allCases)
        EXPECT_EQ(SettingsSections::fromRawValue(SettingsSections::rawValue(section)), section);
}

TEST(SettingsRules, ChoicesAddTheStoredValueInOrder)
{
    // A stored value that is not offered gets an entry of its own, so the current setting can
    // still be selected. 14, for example, goes between 7 and 30.
    const struct {
        QList<int> offered;
        int value;
        QList<int> expected;
    } cases[] = {
        {{1, 3, 7, 30}, 14, {1, 3, 7, 14, 30}},
        {{3, 5, 10}, 5, {3, 5, 10}},       // already offered: unchanged
        {{3, 5, 10}, 7, {3, 5, 7, 10}},
        {{3, 5, 10}, 1, {1, 3, 5, 10}},
        {{3, 5, 10}, 30, {3, 5, 10, 30}},
        {{10, 3, 5}, 3, {10, 3, 5}},       // own order kept when nothing is added
        {{10, 3}, 4, {3, 4, 10}},          // sorted once something is
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsRules::choices(c.offered, c.value), c.expected) << c.value;
}

TEST(SettingsRules, FoldersCompareStandardizedPaths)
{
    // The presets come back in full and in order. A current folder that matches none of them adds
    // one entry, titled with its last path component. For Shots/ the slash is gone from both title
    // and path. Pictures is the parent of a preset, which does not count as a match.
    const struct {
        const char* name;
        QString current;
        QList<Folder> extra;
    } cases[] = {
        {"desktop with a trailing slash", "/home/u/Desktop/", {}},
        {"pictures through a dot", "/home/u/./Pictures/Kivano", {}},
        {"downloads", "/home/u/Downloads", {}},
        {"documents/shots", "/home/u/Documents/Shots", {{QString::fromUtf8("다른 폴더: Shots"), "/home/u/Documents/Shots"}}},
        {"shots with a slash", "/home/u/Documents/Shots/", {{QString::fromUtf8("다른 폴더: Shots"), "/home/u/Documents/Shots"}}},
        {"pictures itself is no preset", "/home/u/Pictures", {{QString::fromUtf8("다른 폴더: Pictures"), "/home/u/Pictures"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsRules::folders(kPresets, c.current), kPresets + c.extra) << c.name;
}

TEST(SettingsRules, VersionTextWritesAHyphenForWhatIsMissing)
{
    // In the third case the build is the number 210 rather than text, and it is treated as
    // missing.
    const struct {
        QJsonObject info;
        QString text;
    } cases[] = {
        {{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "210"}}, "1.4 (210)"},
        {{{"CFBundleShortVersionString", "1.4"}}, "1.4 (-)"},
        {{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", 210}}, "1.4 (-)"},
        {{}, "- (-)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsRules::versionText(c.info), c.text);
}

TEST(SettingsRules, LanguageTitlesUseNativeNames)
{
    // A fixed language ignores the system list. The system choice adds the language it leads to in
    // brackets: ko-KR gives Korean, and an empty list falls back to English.
    const struct {
        AppLanguage language;
        QStringList system;
        QString title;
    } cases[] = {
        {AppLanguage::korean, {"en-US"}, QString::fromUtf8("한국어")},
        {AppLanguage::english, {"ko-KR"}, "English"},
        {AppLanguage::system, {"ko-KR", "en-US"}, QString::fromUtf8("시스템 기본 (한국어)")},
        {AppLanguage::system, {"fr-FR", "en-GB"}, QString::fromUtf8("시스템 기본 (English)")},
        {AppLanguage::system, {}, QString::fromUtf8("시스템 기본 (English)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsRules::languageTitle(c.language, c.system), c.title) << c.system.join(",").toStdString();
    EXPECT_EQ(AppLanguage::nativeName("zz"), "zz") << "a code without a language name shows itself";
}

TEST(SettingsRules, URLCommandSummaryFollowsTheSensitiveOrder)
{
    // Wraps the command in angle brackets, so the test sees which commands were chosen and in what
    // order without relying on translated titles.
    const auto title = [](const QString& command) { return "<" + command + ">"; };
    // The order is fixed and does not follow the stored list: annotate is stored first but comes
    // second. The repeated add is named once, and the unknown bogus is left out.
    const struct {
        QStringList stored;
        QString summary;
    } cases[] = {
        {{}, QString::fromUtf8("없음")},
        {{"menu", "settings"}, QString::fromUtf8("없음")}, // no sensitive command among them
        {{"annotate", "capture-fullscreen"}, "<capture-fullscreen>, <annotate>"},
        {{"add", "record-screen", "add", "bogus"}, "<record-screen>, <add>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsRules::urlCommandSummary(c.stored, title), c.summary) << c.stored.join(",").toStdString();
}

TEST(SettingsRules, BackgroundIndexMatchesKindAndPreset)
{
    using Kind = CaptureBackground::Kind;
    // The kinds share one row of positions: none at 0, wallpaper at 1, gradients from 2 and solids
    // from 8. Gradient 5 is therefore 2 + 5 = 7 and solid 3 is 8 + 3 = 11. The third value, the
    // padding, has no effect, and a preset outside its kind gives 0.
    const struct {
        CaptureBackground stored;
        int index;
    } cases[] = {
        {{Kind::none, 0, 2}, 0},
        {{Kind::wallpaper, 0, 1}, 1},
        {{Kind::gradient, 0, 0}, 2},
        {{Kind::gradient, 5, 1}, 7},
        {{Kind::solid, 3, 2}, 11},
        {{Kind::solid, 9, 1}, 0},     // a preset that does not exist
        {{Kind::wallpaper, 4, 1}, 0}, // wallpaper has preset 0 only
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsRules::backgroundIndex(c.stored), c.index) << c.index;

    const CaptureBackground stored{Kind::solid, 1, 2};
    // The way back: position 3 is gradient 3 - 2 = 1. Only kind and preset are replaced.
    EXPECT_EQ(SettingsRules::backgroundAt(3, stored), (CaptureBackground{Kind::gradient, 1, 2})) << "padding kept";
    EXPECT_EQ(SettingsRules::backgroundAt(0, stored), (CaptureBackground{Kind::none, 0, 2}));
}

TEST(SettingsRules, SidebarIsAtLeast190)
{
    // The width is the widest entry plus 70, rounded up, and at least 190. 120.1 + 70 = 190.1
    // becomes 191, and 200 + 70 is 270. With no entries the minimum remains.
    const struct {
        QList<double> widths;
        int width;
    } cases[] = {
        {{}, 190},
        {{20, 30.5, 12}, 190},
        {{119.9}, 190},
        {{120}, 190},
        {{120.1}, 191}, // rounded up to a whole point
        {{40, 200}, 270},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsRules::sidebarWidth(c.widths), c.width);
}
