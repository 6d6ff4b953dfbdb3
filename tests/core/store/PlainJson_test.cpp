/*
 * Holds the plain JSON reader against the nlohmann parser: both report to a Recorder, and whenever
 * the plain reader accepts a text the two event lists must be equal. A refusal is a normal
 * outcome, since such text is left to the library, so the tables say for each text whether it
 * counts as plain. Fixed cases cover grammar, numbers and UTF-8, a sweep moves special bytes
 * through a long string, and random damage looks for disagreements that nobody listed.
 */
#include "core/store/PlainJson.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using kivano::PlainJson::read;
using nlohmann::json;

namespace {

// Every event as a line of text; doubles by their bits, so -0.0 and 0.0 differ.
class Recorder final : public nlohmann::json_sax<json> {
public:
    // Events pile up across reads, so a comparison needs a new Recorder for each parse.
    std::vector<std::string> events;
    bool refuseObjects = false;

    bool null() override { return add("null"); }
    bool boolean(bool value) override { return add(value ? "true" : "false"); }
    // Signed and unsigned integers get different words, so reporting the right number through the
    // wrong callback still counts as a mismatch.
    bool number_integer(number_integer_t value) override { return add("int " + std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add("unsigned " + std::to_string(value)); }
    bool number_float(number_float_t value, const string_t&) override
    {
        std::uint64_t bits = 0;
        // Compared as numbers, 0.0 and -0.0 would be equal; as bits they are 0 and
        // 9223372036854775808.
        std::memcpy(&bits, &value, sizeof bits);
        return add("double " + std::to_string(bits));
    }
    bool string(string_t& value) override { return add("string " + value); }
    bool binary(binary_t&) override { return add("binary"); }
    // add stands first so that the "{" is recorded even when the object is then refused.
    bool start_object(std::size_t) override { return add("{") && !refuseObjects; }
    bool key(string_t& name) override { return add("key " + name); }
    bool end_object() override { return add("}"); }
    bool start_array(std::size_t) override { return add("["); }
    bool end_array() override { return add("]"); }
    // Returning false makes sax_parse report failure, which libraryEvents turns into nullopt.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool add(std::string line)
    {
        events.push_back(std::move(line));
        return true;
    }
};

// The library's events for the text, or none when it does not parse.
std::optional<std::vector<std::string>> libraryEvents(const QByteArray& text)
{
    Recorder recorder;
    if (!json::sax_parse(text.begin(), text.end(), &recorder))
        return std::nullopt;
    return recorder.events;
}

// Whether the plain reader took the text; when it did, its events must be the library's.
bool readsLikeTheLibrary(const QByteArray& text, std::string* mismatch)
{
    // The result says only whether the text was accepted, and it stays true when the events
    // differ. Callers must therefore also check mismatch, which is left untouched on a refusal or
    // a match and so has to start empty.
    Recorder recorder;
    if (!read(text, recorder))
        return false;
    const auto expected = libraryEvents(text);
    if (!expected)
        *mismatch = "the library refuses it";
    else if (*expected != recorder.events)
        *mismatch = "other events";
    return true;
}

QByteArray nested(int depth)
{
    // nested(2) gives "[[]]". The table below sets the limit: depth 64 is plain, depth 65 is not.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

TEST(PlainJson, ReadsPlainTextAsTheLibraryDoesAndLeavesTheRestToIt)
{
    // False does not mean invalid JSON: a 19-digit integer or an escaped character is correct but
    // left to the library, while "[01]" is simply wrong. Numbers outside the range of a double are
    // refused at both ends, yet 5e-324 is still read. A repeated key is plain and is reported both
    // times.
    const struct {
        QByteArray text;
        bool plain;
    } cases[] = {
        {"[]", true},
        {" \t\r\n[ 1 , -2 , 0 , -0 , true , false , null ] \n", true},
        {"{\"a\": {\"b\": [{}, []]}, \"a\": \"x\"}", true},
        {"[123456789012345678, -123456789012345678]", true},
        {"[1234567890123456789]", false},
        {"[0.5, -0.0, 1e3, 1E-3, 2.5e+10, 794412429.125, 5e-324, 1.7976931348623157e308]", true},
        {"[1e400]", false},
        {"[1e-400]", false},
        {"[\"캡처 😀 é\"]", true},
        {"[\"a\\\"b\"]", false},
        {"[\"\\u00e9\"]", false},
        {"[\"tab\there\"]", false},
        {"[\"\xC0\xAF\"]", false},     // overlong
        {"[\"\xED\xA0\x80\"]", false}, // a surrogate
        {"[\"\xF4\x90\x80\x80\"]", false}, // past U+10FFFF
        {"[\"\xE2\x82\"]", false},     // cut short
        {"\xEF\xBB\xBF[]", false},     // byte order mark
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[+1]", false},
        {"[1,]", false},
        {"{\"a\" 1}", false},
        {"[tru]", false},
        {"[] []", false},
        {"", false},
        {"[\"open", false},
        {nested(64), true},
        {nested(65), false},
    };
    for (const auto& c : cases) {
        std::string mismatch;
        EXPECT_EQ(readsLikeTheLibrary(c.text, &mismatch), c.plain) << c.text.toStdString();
        EXPECT_EQ(mismatch, "") << c.text.toStdString();
    }
}

// Long strings are read eight bytes at a time: a byte that needs a look of its own is found at
// every place in such a run, and a string may end at any of them.
TEST(PlainJson, EveryByteOfALongStringIsCheckedWhereverItStands)
{
    // A lone \xC3 lacks its second byte and a lone \x80 lacks its first, so both are refused,
    // while the pair \xC3\xA9 passes. An inserted quote ends the string early and leaves text
    // behind it that cannot follow.
    const struct {
        QByteArray inserted;
        bool plain;
    } cases[] = {
        {"\t", false}, {"\x1f", false}, {"\\", false}, {"\"", false}, {"\x7f", true}, {" ", true}, {"~", true},
        {"\xC3\xA9", true}, {"\xC3", false}, {"\x80", false},
    };
    for (const auto& c : cases) {
        for (int at = 0; at <= 24; ++at) {
            QByteArray text = "[\"" + QByteArray(24, 'a') + "\"]";
            // The 2 skips the opening bracket and quote. With at = 24 the insertion falls at index
            // 26, just before the closing quote, so the last place in the string is covered too.
            text.insert(2 + at, c.inserted);
            std::string mismatch;
            EXPECT_EQ(readsLikeTheLibrary(text, &mismatch), c.plain) << text.toStdString();
            EXPECT_EQ(mismatch, "") << text.toStdString();
        }
    }
    // Lengths 0 to 17 cover no full run, one and two, each with remainders. The second string
    // starts at index length + 6, so its starting place shifts as well.
    for (int length = 0; length <= 17; ++length) {
        const QByteArray text = "[\"" + QByteArray(length, 'b') + "\", \"" + QByteArray(length, 'c') + "\"]";
        std::string mismatch;
        EXPECT_TRUE(readsLikeTheLibrary(text, &mismatch)) << text.toStdString();
        EXPECT_EQ(mismatch, "") << text.toStdString();
    }
}

TEST(PlainJson, StopsWhenAHandlerRefuses)
{
    Recorder recorder;
    recorder.refuseObjects = true;
    EXPECT_FALSE(read("[{\"a\": 1}]", recorder));
    // The same handler lets this text through because it holds no object; the refusal above came
    // from the handler and not from the text.
    EXPECT_TRUE(read("[[1]]", recorder));
}

// Damaged copies of an index-like text: whatever the plain reader takes, the library reads the
// same way.
TEST(PlainJson, DamagedTextIsNeverReadOtherwiseThanByTheLibrary)
{
    const QByteArray original = "[\n  {\n    \"createdAt\": 794412429.125,\n    \"fileName\": \"Kivano 캡처@2x.png\",\n"
                                "    \"id\": \"3F2504E0-4F89-41D3-9A0C-0305E82C3301\",\n    \"isOnStack\": true,\n"
                                "    \"pixelWidth\": 2880,\n    \"scale\": -2,\n    \"stackedAt\": null\n  }\n]";
    const QByteArray alphabet = QByteArray("[]{}\",:.-+eE0123456789 \\tfnu\n") + "\xC3\xA9\xED\xF0\x80\xBF";
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    QRandomGenerator random(11);
    int plain = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = original;
        // One to three edits of a single byte each. At most three bytes are removed, so the text
        // never becomes empty and bounded always gets a positive size.
        for (int edits = 1 + int(random.bounded(3)); edits > 0; --edits) {
            const int at = int(random.bounded(int(text.size())));
            switch (random.bounded(3)) {
            case 0: text[at] = alphabet[int(random.bounded(int(alphabet.size())))]; break;
            case 1: text.remove(at, 1); break;
            default: text.insert(at, alphabet[int(random.bounded(int(alphabet.size())))]);
            }
        }
        std::string mismatch;
        plain += readsLikeTheLibrary(text, &mismatch) ? 1 : 0;
        ASSERT_EQ(mismatch, "") << text.toStdString();
    }
    // The damage must leave some texts plain, or the comparison above proves nothing.
    EXPECT_GT(plain, 100);
}
