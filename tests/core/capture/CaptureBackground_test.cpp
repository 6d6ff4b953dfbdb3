/*
 * Covers how a background choice is stored and shown, and how settings enums turn into text and
 * back. Reading is strict about keys, types and spelling and yields nothing on a mismatch, but it
 * lets a preset outside the list through unchanged. That number is clamped later, when a title or
 * a colour is looked up, so the stored value survives a round trip.
 */
#include "core/capture/CaptureBackground.h"
#include "core/settings/SettingsValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;
using nlohmann::json;
using Kind = CaptureBackground::Kind;

TEST(CaptureBackground, ReadsOnlyObjectsWithAllThreeKeysOfTheirTypes)
{
    EXPECT_EQ(CaptureBackground::fromJson(json::parse(R"({"kind":"solid","preset":3,"padding":2})")),
              (CaptureBackground{Kind::solid, 3, 2}));
    // The order of the keys is free, and -3 is kept as read.
    EXPECT_EQ(CaptureBackground::fromJson(json::parse(R"({"padding":0,"kind":"none","preset":-3})")),
              (CaptureBackground{Kind::none, -3, 0}));
    // An unknown or wrongly cased kind, a missing key, a string, fraction or null for a number, a
    // number for the kind, an integer beyond 32 bits, and an array: a single fault refuses the
    // whole value.
    const char* refused[] = {
        R"({"kind":"plaid","preset":0,"padding":1})",  R"({"kind":"solid","preset":3})",
        R"({"kind":"Solid","preset":0,"padding":1})", R"({"kind":"solid","preset":"3","padding":1})",
        R"({"kind":"solid","preset":1.5,"padding":1})", R"({"kind":"solid","preset":0,"padding":null})",
        R"({"kind":1,"preset":0,"padding":1})",       R"({"kind":"solid","preset":5000000000,"padding":1})",
        R"(["solid",3,2])",
    };
    for (const char* text : refused)
        EXPECT_FALSE(CaptureBackground::fromJson(json::parse(text))) << text;
    // Text cut off in the middle gives an empty result instead of an exception.
    EXPECT_FALSE(CaptureBackground::decoded("{\"kind\":\"solid\",\"pre"));
}

TEST(CaptureBackground, WritesExactlyTheThreeKeysAndReadsThemBack)
{
    const CaptureBackground background{Kind::gradient, 4, 0};
    EXPECT_EQ(background.toJson(), json::parse(R"({"kind":"gradient","preset":4,"padding":0})"));
    EXPECT_EQ(CaptureBackground::decoded(background.encoded()), background);
}

TEST(CaptureBackground, TitlesClampThePresetIntoRange)
{
    const QList<CaptureBackground> choices = CaptureBackground::allChoices();
    // None and wallpaper, then six gradients and four solids: 1 + 1 + 6 + 4 = 12.
    ASSERT_EQ(choices.size(), 12);
    EXPECT_EQ(choices[0].title(), QStringLiteral("없음"));
    EXPECT_EQ(choices[1].title(), QStringLiteral("배경화면"));
    EXPECT_EQ(choices[2].title(), QStringLiteral("그라데이션 · 선셋"));
    EXPECT_EQ(choices[11].title(), QStringLiteral("단색 · 브랜드 주황"));
    for (const CaptureBackground& choice : choices)
        EXPECT_EQ(choice.padding, 1);
    EXPECT_EQ((CaptureBackground{Kind::gradient, 9, 1}).title(), QStringLiteral("그라데이션 · 미드나잇"));
    EXPECT_EQ((CaptureBackground{Kind::gradient, -3, 1}).title(), QStringLiteral("그라데이션 · 선셋"));
    // The highest index of the four solids is 3.
    EXPECT_EQ((CaptureBackground{Kind::solid, 40, 1}).clampedPreset(), 3);
    EXPECT_EQ(CaptureBackground::paddingTitles(), (QStringList{"좁게", "보통", "넓게"}));
}

TEST(SettingsValues, CaseNamesAreExactAndCaseSensitive)
{
    EXPECT_EQ(fromRawValue<StackEdge>("left"), StackEdge::left);
    EXPECT_FALSE(fromRawValue<StackEdge>("LEFT"));
    EXPECT_EQ(fromRawValue<HotkeyPreset>("optionShift"), HotkeyPreset::optionShift);
    EXPECT_FALSE(fromRawValue<HotkeyPreset>("optionshift"));
    EXPECT_FALSE(fromRawValue<ThumbnailSize>(""));
    // Going through allCases also covers a case added later: its raw name must lead back to it.
    for (ThumbnailSize size : allCases<ThumbnailSize>())
        EXPECT_EQ(fromRawValue<ThumbnailSize>(rawValue(size)), size);
    for (RecordingFormat format : allCases<RecordingFormat>())
        EXPECT_EQ(fromRawValue<RecordingFormat>(rawValue(format)), format);
    EXPECT_EQ(title(ThumbnailSize::large), QStringLiteral("크게"));
}
