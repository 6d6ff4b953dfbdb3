// The sidecar beside a recording's movie, read back as a launch after a crash reads it.
#include "app/recording/RecordingSidecar.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;

namespace {

// The text must be valid JSON: parse() throws on anything else, so a damaged case here means a
// wrong value inside a sound object, not broken syntax.
RecordingSidecar::Contents contentsOf(const char* text)
{
    return RecordingSidecar::contents(nlohmann::json::parse(text));
}

} // namespace

TEST(RecordingSidecar, SaysWhatTheRecordingIsAndFallsBackWhereAFieldIsDamaged)
{
    const QUuid id = QUuid::createUuid();
    const std::string written = nlohmann::json{{"name", "2026-03-05 at 14.07.09"},
                                               {"reserved", "Kivano 2026-03-05 at 14.07.09.mp4"},
                                               {"id", id.toString(QUuid::WithoutBraces).toStdString()},
                                               {"pointWidth", 160.5},
                                               {"format", "mp4"},
                                               {"sourceApp", "Editor"}}
                                    .dump();
    const RecordingSidecar::Contents said = contentsOf(written.c_str());
    EXPECT_EQ(said.name, "2026-03-05 at 14.07.09");
    EXPECT_EQ(said.reserved, "Kivano 2026-03-05 at 14.07.09.mp4");
    EXPECT_EQ(said.id, id);
    EXPECT_EQ(said.pointWidth, 160.5);
    EXPECT_EQ(said.sourceApp, std::optional<QString>("Editor"));
    EXPECT_FALSE(said.gif) << "no GIF noted";

    // Each field holds a value of the wrong kind, and each falls back by itself: strings to empty,
    // the id to null, the width to 0 and the two optionals to none. No field makes the reading as
    // a whole fail.
    const RecordingSidecar::Contents damaged =
        contentsOf(R"({"name": 7, "reserved": null, "id": "not an id", "pointWidth": "wide", "sourceApp": 3, "gif": []})");
    EXPECT_EQ(damaged.name, QString());
    EXPECT_EQ(damaged.reserved, QString());
    EXPECT_TRUE(damaged.id.isNull());
    EXPECT_EQ(damaged.pointWidth, 0);
    EXPECT_FALSE(damaged.sourceApp);
    EXPECT_FALSE(damaged.gif);
}

// A GIF's numbers that an int cannot hold, or that are no numbers, read as the GIF's defaults,
// so the recording is still recovered.
TEST(RecordingSidecar, AGifNoteReadsNumbersAnIntCannotHoldAsItsDefaults)
{
    // The limits of an int are 2147483647 and -2147483648, so 2147483648 and -2147483649 each miss
    // by one and give 15 and 1280. The scale of 2 in that same note is kept, so one bad number
    // does not discard its neighbours.
    const struct {
        const char* label;
        const char* note;
        int fps;
        int width;
        // Wider than the other two, so its fallback to 1 is tried with 1e300 and -1e19, which lie
        // outside 64 bits too.
        qint64 scale;
    } cases[] = {
        {"as written", R"({"name": "a.gif", "fps": 10, "width": 640, "scale": 2})", 10, 640, 2},
        {"whole numbers written with a point", R"({"name": "a.gif", "fps": 10.0, "width": 640.0, "scale": 2.0})", 10,
         640, 2},
        {"far beyond an int", R"({"name": "a.gif", "fps": 1e300, "width": -1e300, "scale": 1e300})", 15, 1280, 1},
        {"just beyond an int", R"({"name": "a.gif", "fps": 2147483648, "width": -2147483649, "scale": 2})", 15, 1280,
         2},
        {"beyond 64 bits", R"({"name": "a.gif", "fps": 18446744073709551615, "width": 640, "scale": -1e19})", 15, 640,
         1},
        {"no numbers", R"({"name": "a.gif", "fps": "fast", "width": null, "scale": [2]})", 15, 1280, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The note is spliced in as raw text so that spellings such as 10.0 and 1e300 reach the
        // parser exactly as they stand in the table.
        const std::string text = std::string(R"({"name": "n", "gif": )") + c.note + "}";
        const std::optional<RecordingFiles::GifPlan> gif = contentsOf(text.c_str()).gif;
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->name, "a.gif");
        EXPECT_EQ(gif->fps, c.fps);
        EXPECT_EQ(gif->width, c.width);
        EXPECT_EQ(gif->scale, c.scale);
    }
}

TEST(RecordingSidecar, OnlyAFileHoldingAJsonObjectWithinItsSizeIsRead)
{
    test::TempHome home;
    const struct {
        const char* label;
        // Told apart by isNull(), not by being empty. The oversized case is a well-formed object
        // of 65,548 bytes, 65,536 of them filler, so only its size can get it refused.
        QByteArray text; // none: no file
        bool read;
    } cases[] = {
        {"an object", R"({"name": "n"})", true},
        {"missing", {}, false},
        {"an array", "[1, 2]", false},
        {"cut short", R"({"name": )", false},
        {"too large", "{\"name\": \"" + QByteArray(64 * 1024, 'x') + "\"}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = home.path() + "/" + c.label + ".json";
        if (!c.text.isNull()) {
            ASSERT_TRUE(test::writeFile(path, c.text));
        }
        EXPECT_EQ(RecordingSidecar::read(path).has_value(), c.read);
    }
}
