/*
 * Checks the arithmetic behind trimming and exporting a recording. The TrimRange tests cover the
 * chosen range, its texts, the output size, the size estimates and whether a document can be saved
 * by a plain copy. The ExportPlan tests cover when the video may pass through unchanged and how a
 * sound buffer is cut to the range. The functions take plain values and hold no state between the
 * calls made here, so many cases sit in tables.
 */
#include "core/recording/TrimRange.h"
#include "core/recording/ExportPlan.h"

#include <gtest/gtest.h>

using namespace kivano;
using TrimRange::Range;

namespace {

// Sets the range alone and leaves the options and the rest at their defaults.
TrimDocument saved(double start, std::optional<double> end)
{
    TrimDocument document;
    document.start = start;
    document.end = end;
    return document;
}

} // namespace

TEST(TrimRange, CurrentRangeSnaps)
{
    // The movie is 10 s long. A time less than 0.01 s from the saved one gives back the saved
    // value unrounded: 1.2346 is about 0.00003 from 1.23456789, so all its digits survive. Other
    // times are rounded to thousandths, 1.23449 to 1.234. An end that reaches the movie's end
    // becomes no end, so 9.9996 is dropped and 9.998 stays.
    const struct {
        const char* name;
        std::optional<double> startTime;
        std::optional<double> endTime;
        TrimDocument saved;
        Range expected;
    } cases[] = {
        {"unset times: the whole movie", std::nullopt, std::nullopt, saved(0, std::nullopt), {0, std::nullopt}},
        {"start 0.0004 is 0", 0.0004, 5.0, saved(0, std::nullopt), {0, 5.0}},
        {"negative start is 0", -0.5, std::nullopt, saved(0, std::nullopt), {0, std::nullopt}},
        {"rounded to thousandths", 1.23449, 4.56751, saved(0, std::nullopt), {1.234, 4.568}},
        {"end at the end is none", 2.0, 10.0, saved(0, std::nullopt), {2.0, std::nullopt}},
        {"end past the end is none", 2.0, 11.0, saved(0, std::nullopt), {2.0, std::nullopt}},
        {"end within a thousandth of the end", 0.0, 9.9996, saved(0, std::nullopt), {0, std::nullopt}},
        {"end just short of the end stays", 0.0, 9.998, saved(0, std::nullopt), {0, 9.998}},
        {"within 0.01 of saved is saved", 1.0049, 3.009, saved(1.0, 3.0), {1.0, 3.0}},
        {"0.01 away is the new value", 1.01, 2.98, saved(1.0, 3.0), {1.01, 2.98}},
        {"saved odd values are kept exactly", 1.2346, 7.0, saved(1.23456789, 7.00001), {1.23456789, 7.00001}},
    };
    for (const auto& c : cases) {
        const Range range = TrimRange::current(c.startTime, c.endTime, 10.0, c.saved);
        // The doubles are compared exactly, so rounding has to give the very value of the literal
        // 1.234.
        EXPECT_EQ(range.start, c.expected.start) << c.name;
        EXPECT_EQ(range.end, c.expected.end) << c.name;
    }
}

TEST(TrimRange, FormatsMinutesSecondsAndTenths)
{
    // Rounding to tenths comes before the split into minutes and seconds: 59.96 becomes 60.0 and
    // then 1:00.0, not 0:60.0. Minutes are not carried into hours, as 3600.04 shows.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{83.46, "1:23.5"}, {5, "0:05.0"}, {0, "0:00.0"}, {59.96, "1:00.0"}, {3600.04, "60:00.0"}, {0.05, "0:00.1"}};
    for (const auto& c : cases)
        EXPECT_EQ(TrimRange::formatDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(TrimRange, OutputSizeAndMp4Estimate)
{
    ExportOptions gif;
    gif.format = ExportOptions::Format::gif;
    gif.gifWidth = 1280;
    // The height follows the width: 1800 * 1280 / 2880 = 800.
    EXPECT_EQ(TrimRange::outputSize(gif, {2880, 1800}, 2), QSizeF(1280, 800));
    // A width of 0 asks for the source size.
    gif.gifWidth = 0;
    EXPECT_EQ(TrimRange::outputSize(gif, {2880, 1800}, 2), QSizeF(2880, 1800));
    gif.gifWidth = 480;
    // A width of 480 does not enlarge a source only 20 wide. The result stays inside the source
    // and keeps its 4:3 shape.
    EXPECT_EQ(TrimRange::outputSize(gif, {20, 15}, 2), QSizeF(16, 12));

    // 10 s at 4 Mbit/s video and 160 kbit/s sound, the picture at a quarter of the area.
    EXPECT_EQ(TrimRange::mp4Bytes(10, 4e6, 160000, {960, 540}, {1920, 1080}, true), 10 * (1e6 + 160000) / 8);
    // At full size and without sound, 10 * 4,000,000 / 8 = 5,000,000 bytes; the sound rate is
    // passed but not counted.
    EXPECT_EQ(TrimRange::mp4Bytes(10, 4e6, 160000, {1920, 1080}, {1920, 1080}, false), 5000000);
    // With no end the range runs to the movie's end: 10 - 2 = 8.
    EXPECT_EQ(TrimRange::length({2, std::nullopt}, 10), 8);
    // An end before the start gives 0, not 3 - 5 = -2.
    EXPECT_EQ(TrimRange::length({5, 3.0}, 10), 0);
}

TEST(TrimRange, EstimateKeysAndFileSizes)
{
    // A missing end is written as -1.0, hence the double hyphen: one separates the parts, the
    // other is the minus sign. Whole times keep their .0.
    EXPECT_EQ(TrimRange::estimateKey({0, std::nullopt}, 15, 640), QStringLiteral("0.0--1.0-15-640"));
    EXPECT_EQ(TrimRange::estimateKey({1.25, 3.1}, 10, 1280), QStringLiteral("1.25-3.1-10-1280"));
    // Units step by 1000, not 1024. Decimals grow with the unit: none for KB, up to one for MB, so
    // 2.25 becomes 2.3, and up to two for GB.
    const struct {
        std::int64_t bytes;
        const char* text;
    } sizes[] = {{0, "Zero KB"},        {1, "1 byte"},     {999, "999 bytes"}, {1000, "1 KB"},
                 {400000, "400 KB"},    {2250000, "2.3 MB"}, {12000000, "12 MB"}, {1250000000, "1.25 GB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(TrimRange::fileSizeText(s.bytes), QString::fromUtf8(s.text)) << s.bytes;
}

TEST(TrimRange, SavesByCopyOnlyWhenTheSourceIsReproduced)
{
    TrimDocument whole;
    EXPECT_TRUE(TrimRange::savesByCopy(whole, true));
    TrimDocument silent = whole;
    // The second argument tells whether the source has sound. Switching sound off changes nothing
    // for a silent source, but a source with sound would have to lose it, and a copy cannot do
    // that.
    silent.options.includesAudio = false;
    EXPECT_TRUE(TrimRange::savesByCopy(silent, false));
    EXPECT_FALSE(TrimRange::savesByCopy(silent, true));
    TrimDocument cut = whole;
    cut.end = 3;
    EXPECT_FALSE(TrimRange::savesByCopy(cut, true));
    TrimDocument gif = whole;
    gif.options.format = ExportOptions::Format::gif;
    EXPECT_FALSE(TrimRange::savesByCopy(gif, true));
}

TEST(ExportPlan, PassthroughNeedsAKeyFrameWithinHalfAFrame)
{
    using ExportPlan::StartFrame;
    const QSizeF size(1920, 1080);
    // The range starts at 2.0 s. At 60 fps half a frame is about 0.0083 s, so a key frame 0.005 s
    // early is close enough and one 0.010 s early is not. Size and sound must also match the
    // source, since passing through changes neither.
    const struct {
        const char* name;
        QSizeF output;
        bool includesAudio;
        bool hasAudio;
        std::optional<StartFrame> start;
        bool passes;
    } cases[] = {
        {"key frame at the start", size, true, true, StartFrame{2.0, true}, true},
        {"key frame 0.010 s early at 60 fps", size, true, true, StartFrame{1.990, true}, false},
        {"key frame 0.005 s early at 60 fps", size, true, true, StartFrame{1.995, true}, true},
        {"not a key frame", size, true, true, StartFrame{2.0, false}, false},
        {"no frame", size, true, true, std::nullopt, false},
        {"resized", {960, 540}, true, true, StartFrame{2.0, true}, false},
        {"sound off with sound", size, false, true, StartFrame{2.0, true}, false},
        {"sound off without sound", size, false, false, StartFrame{2.0, true}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportPlan::passesThrough(c.output, size, c.includesAudio, c.hasAudio, c.start, 2.0, 60), c.passes)
            << c.name;
    // The argument is the length of one frame in seconds. A length of 1/45 s gives 30, and so does
    // a missing or zero length.
    EXPECT_EQ(ExportPlan::recordingFPS(1.0 / 60), 60);
    EXPECT_EQ(ExportPlan::recordingFPS(1.0 / 30), 30);
    EXPECT_EQ(ExportPlan::recordingFPS(1.0 / 45), 30);
    EXPECT_EQ(ExportPlan::recordingFPS(std::nullopt), 30);
    EXPECT_EQ(ExportPlan::recordingFPS(0.0), 30);
}

TEST(ExportPlan, SoundIsCutToTheSample)
{
    using Kind = ExportPlan::SoundCut::Kind;
    // Each buffer holds 1024 samples at 48000 a second, about 0.0213 s, and the range is 2.0 to
    // 3.0. Starting at 1.99, the first 0.01 * 48000 = 480 samples fall before the range; starting
    // at 2.99, only the first 480 fall inside it. Kept times count from the start of the range.
    // Before the range the answer is skip, at its end it is end.
    const struct {
        const char* name;
        double time;
        Kind kind;
        int from;
        int to;
        double at;
    } cases[] = {
        {"starts 0.01 s early: 480 cut", 1.99, Kind::keep, 480, 1024, 0.0},
        {"inside the range", 2.5, Kind::keep, 0, 1024, 0.5},
        {"ends before the start", 1.9, Kind::skip, 0, 0, 0},
        {"crosses the end", 2.99, Kind::keep, 0, 480, 0.99},
        {"starts at the end", 3.0, Kind::end, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const ExportPlan::SoundCut cut = ExportPlan::cutSound(c.time, 1024, 48000, 2.0, 3.0);
        EXPECT_EQ(cut.kind, c.kind) << c.name;
        // The sample bounds and the time are compared for kept buffers alone.
        if (c.kind != Kind::keep)
            continue;
        EXPECT_EQ(cut.from, c.from) << c.name;
        EXPECT_EQ(cut.to, c.to) << c.name;
        EXPECT_NEAR(cut.time, c.at, 1e-9) << c.name;
    }
}
