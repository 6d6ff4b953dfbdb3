/*
 * Pins down the JSON form of a TrimDocument: what decoded accepts, what encoded writes, and that
 * the two agree. The helpers start from one complete set of options and change or remove a single
 * key, so a refusal can be traced to that key. Both directions give an optional, which is empty
 * when the document cannot be read or written.
 */
#include "core/recording/TrimDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;

namespace {

const char* kOptions = R"({"format":"gif","videoSize":"original","includesAudio":true,"gifFPS":15,"gifWidth":1280})";

// A document whose "options" object is `options` and whose other keys are `extra`.
QByteArray document(const std::string& options = kOptions, const std::string& extra = R"("start":1.5,"end":4)")
{
    // The original object is always the unchanged kOptions, so a refused case cannot be blamed on
    // it.
    return QByteArray::fromStdString("{" + extra + R"(,"sourceScale":2,"options":)" + options + R"(,"original":)"
                                     + kOptions + "}");
}

// Returns kOptions with one key replaced, or removed when value is empty. The value is parsed as
// JSON, so text has to bring its own quotes, and 20.0 stays a floating-point number in the result.
std::string optionsWith(const std::string& key, const std::string& value)
{
    nlohmann::json json = nlohmann::json::parse(kOptions);
    if (value.empty())
        json.erase(key);
    else
        json[key] = nlohmann::json::parse(value);
    return json.dump();
}

} // namespace

TEST(TrimDocument, ReadsStrictly)
{
    // Types are strict, but a whole number may be written with a decimal point, unknown keys are
    // ignored, and end may be null or missing while start may not. The case with extra version
    // keys has no end at all, so it covers the missing one.
    const struct {
        const char* name;
        QByteArray data;
        bool readable;
    } cases[] = {
        {"whole document", document(), true},
        {"no gifWidth", document(optionsWith("gifWidth", "")), false},
        {"format in capitals", document(optionsWith("format", R"("GIF")")), false},
        {"unknown video size", document(optionsWith("videoSize", R"("hd1080")")), false},
        {"gifFPS 12 is not offered but reads", document(optionsWith("gifFPS", "12")), true},
        {"gifWidth 999 reads", document(optionsWith("gifWidth", "999")), true},
        {"an integer written 2.0", document(optionsWith("gifFPS", "20.0")), true},
        {"an integer written 2.5", document(optionsWith("gifFPS", "2.5")), false},
        {"a number as a string", document(optionsWith("gifFPS", R"("15")")), false},
        {"audio flag as a number", document(optionsWith("includesAudio", "1")), false},
        {"gifFPS 0", document(optionsWith("gifFPS", "0")), false},
        {"gifFPS far too high", document(optionsWith("gifFPS", "1000000000")), false},
        {"negative width", document(optionsWith("gifWidth", "-1")), false},
        {"width beyond a GIF's", document(optionsWith("gifWidth", "1000000000")), false},
        {"extra version keys", document(optionsWith("version", "3"), R"("version":2,"start":0)"), true},
        {"end null", document(kOptions, R"("start":0,"end":null)"), true},
        {"end as text", document(kOptions, R"("start":0,"end":"4")"), false},
        {"no start", document(kOptions, R"("end":4)"), false},
        {"sourceScale 2.5", QByteArray(document()).replace("\"sourceScale\":2", "\"sourceScale\":2.5"), false},
        {"not an object", QByteArray("[1,2]"), false},
        {"not JSON", QByteArray("{\"start\":"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimDocument::decoded(c.data).has_value(), c.readable) << c.name;
}

TEST(TrimDocument, ReadsTheValuesWritten)
{
    const auto read = TrimDocument::decoded(document(optionsWith("gifFPS", "20.0")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->start, 1.5);
    EXPECT_EQ(read->end, 4.0);
    EXPECT_EQ(read->sourceScale, 2);
    EXPECT_EQ(read->options.gifFPS, 20);
    EXPECT_EQ(read->options.format, ExportOptions::Format::gif);
    // A null end reads the same as a missing one: no end is set.
    EXPECT_FALSE(TrimDocument::decoded(document(kOptions, R"("start":0,"end":null)"))->end.has_value());
}

TEST(TrimDocument, RoundTripsAndLeavesOutAnAbsentEnd)
{
    TrimDocument whole;
    whole.options.format = ExportOptions::Format::gif;
    whole.original = whole.options;
    whole.sourceScale = 2;
    const auto bytes = whole.encoded();
    ASSERT_TRUE(bytes);
    // An absent end is left out rather than written as null, although decoded takes both.
    EXPECT_FALSE(bytes->contains("\"end\""));
    // The order of the keys is held too: start comes first.
    EXPECT_TRUE(bytes->startsWith("{\"start\":"));
    // The optional is compared directly, so a failed decode also counts as a difference.
    EXPECT_EQ(TrimDocument::decoded(*bytes), whole);

    TrimDocument cut = whole;
    // Neither 0.1 nor 2.345 has an exact binary form, so the text must carry enough digits for
    // both to compare equal after reading.
    cut.start = 0.1;
    cut.end = 2.345;
    cut.options.videoSize = ExportOptions::VideoSize::hd720;
    cut.options.includesAudio = false;
    EXPECT_EQ(TrimDocument::decoded(*cut.encoded()), cut);
}

TEST(TrimDocument, NonFiniteTimesAreNeverWritten)
{
    // JSON has no number for NaN or infinity, so encoded has to give nothing at all. Start and end
    // are spoiled in separate documents, so that one refusal cannot hide a missing check on the
    // other.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        TrimDocument start;
        start.start = bad;
        EXPECT_FALSE(start.encoded()) << bad;
        TrimDocument end;
        end.end = bad;
        EXPECT_FALSE(end.encoded()) << bad;
    }
}

TEST(TrimDocument, EqualityComparesOriginalAndEnd)
{
    TrimDocument a;
    TrimDocument b;
    EXPECT_EQ(a, b);
    b.original.gifWidth = 640;
    EXPECT_NE(a, b);
    // Undoes the gifWidth difference, so that end alone decides the next comparison.
    b = a;
    b.end = 3;
    EXPECT_NE(a, b);
}
