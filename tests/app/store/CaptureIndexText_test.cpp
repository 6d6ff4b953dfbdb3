// The index file's text, written and read without the rest of the store.
#include "app/store/CaptureIndex.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace kivano;

// Holds the encoder to the JSON library's two-space layout byte for byte, then reads the text back
// both through the library and through decode, so a matching error in writing and reading cannot
// hide.
TEST(CaptureIndexText, SameTextAsTheJsonLibraryGivesAndReadsBackExactly)
{
    // Each value meets a different form of number. A whole value must keep its ".0", and -0.0 its
    // sign, which == cannot tell from 0.0 but the text comparison can. The library writes
    // 123456789012345.0, with 15 digits, in full and 1234567890123456.0, with 16, with an
    // exponent; likewise 0.001 is plain and 1.5e-07 is not. 5e-324 is the smallest double above
    // zero.
    const double dates[] = {794412429.0, 794412429.125, 800000000.3333333, 0.0, -0.0, -12.5, 1e-3, 1.5e-7,
                            123456789012345.0, 1234567890123456.0, 1e21, 5e-324};
    QList<CaptureItem> items;
    for (const double date : dates) {
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.fileName = QString::fromUtf8("Kivano \"quoted\" \\ back\tslash\x01/캡처 😀.png");
        item.createdAt = Date{date};
        item.pixelWidth = 2880;
        item.pixelHeight = -1;
        item.scale = 2;
        // The size is read before the append, so the flag alternates, starting with true.
        item.isOnStack = items.size() % 2 == 0;
        items.append(item);
    }
    // The items above leave the optional fields unset; this one sets them. It keeps the first
    // item's id, so the list holds one id twice and both records must come back.
    CaptureItem full = items.first();
    full.stackedAt = Date{794412430.5};
    full.closedAt = Date{794412489.25};
    full.sourceApp = QString::fromUtf8("Terminal\n\r\b\f");
    full.revision = 3;
    full.duration = 12.345;
    // 9223372036854775807 comes back exactly only if it never passes through a double, which has
    // 53 bits of precision.
    full.originalScale = std::numeric_limits<qint64>::max();
    items.append(full);

    nlohmann::json list = nlohmann::json::array();
    for (const CaptureItem& item : items)
        list.push_back(item.toJson());
    const QByteArray text = CaptureIndex::encode(items);
    EXPECT_EQ(text.toStdString(), list.dump(2));
    const nlohmann::json read = nlohmann::json::parse(text.toStdString());
    ASSERT_EQ(read.size(), size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(CaptureItem::fromJson(read[size_t(i)]), items[i]) << i;
    const auto decoded = CaptureIndex::decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->records, items);
    EXPECT_EQ(decoded->unreadable, 0);
    // An empty list is just "[]", with no line break inside.
    EXPECT_EQ(CaptureIndex::encode({}).toStdString(), nlohmann::json::array().dump(2));
}

namespace {

// What reading the whole document and then each of its objects gives: the reference the index
// reader must agree with on every text.
std::optional<CaptureIndex::Decoded> throughDocument(const QByteArray& text)
{
    // With exceptions turned off, broken text gives a discarded value, which is no array either,
    // so the one check below covers both broken text and a wrong top-level type.
    const auto document = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!document.is_array())
        return std::nullopt;
    // A bad entry only raises the count; the records around it are kept in their order.
    CaptureIndex::Decoded decoded;
    for (const auto& entry : document) {
        if (const auto record = CaptureItem::fromJson(entry))
            decoded.records.append(*record);
        else
            ++decoded.unreadable;
    }
    return decoded;
}

constexpr char kId[] = "\"id\": \"3F2504E0-4F89-41D3-9A0C-0305E82C3301\"";
constexpr char kRest[] = "\"fileName\": \"a.png\", \"createdAt\": 800000000.5, \"pixelWidth\": 10, "
                         "\"pixelHeight\": 20, \"scale\": 2, \"isOnStack\": true";

// A record object: `extra` keys go first, then the seven required ones unless `required` replaces them.
QByteArray object(const QByteArray& extra, const QByteArray& required = QByteArray(kId) + ", " + kRest)
{
    // The last of two equal keys counts. An `extra` key is therefore overruled by a required one:
    // "fileName": 5 in front still ends as "a.png". A case that wants the wrong value to win has
    // to put it at the end of `required`.
    return "{" + extra + (extra.isEmpty() ? "" : ", ") + required + "}";
}

} // namespace

// Compares three answers for each text: the table's, decode's and the reference's. Broken JSON
// anywhere, even after a good record, refuses the whole text, while a well-formed entry that is no
// valid record is only counted as unreadable.
TEST(CaptureIndexReading, AcceptsExactlyWhatTheWholeDocumentReadingAccepts)
{
    const QByteArray good = object("");
    // Some of the limits: 1e400 does not fit a double, so the library refuses the whole text, but
    // the width 9223372036854775808, one more than a signed 64-bit integer holds, spoils its own
    // record only. A width of 10.0 is refused as a fraction although its value is whole, and -0
    // passes. In the list of mixed entries the six that are no objects are counted, the array
    // around a good record among them, and only the last entry becomes a record.
    const struct {
        const char* label;
        QByteArray text;
        std::optional<int> records; // none: not a list of records
        int unreadable;
    } cases[] = {
        {"empty list", "[]", 0, 0},
        {"one record", "[" + good + "]", 1, 0},
        {"byte order mark", "\xEF\xBB\xBF[" + good + "]", 1, 0},
        {"not json", "[{\"id\": truncated", std::nullopt, 0},
        {"cut off after a record", "[" + good + ",", std::nullopt, 0},
        {"an object", good, std::nullopt, 0},
        {"a number", "42", std::nullopt, 0},
        {"null", "null", std::nullopt, 0},
        {"empty text", "", std::nullopt, 0},
        {"text after the list", "[" + good + "] x", std::nullopt, 0},
        {"two lists", "[][]", std::nullopt, 0},
        {"comment", "[" + good + "] // note", std::nullopt, 0},
        {"number too large for a double", "[" + object("\"duration\": 1e400") + "]", std::nullopt, 0},
        {"broken UTF-8", "[" + object("\"sourceApp\": \"\xC3\"") + "]", std::nullopt, 0},
        {"lone surrogate", "[" + object("\"sourceApp\": \"\\ud800\"") + "]", std::nullopt, 0},
        {"entries that are no objects", "[1, \"a\", null, true, [], [" + good + "], " + good + "]", 1, 6},
        {"unknown keys, nested values with field names",
         "[" + object("\"extra\": {\"fileName\": 5, \"id\": [1, {\"scale\": null}]}, \"more\": [[]]") + "]", 1, 0},
        {"repeated key, last one right", "[" + object("\"fileName\": 5") + "]", 1, 0},
        {"repeated key, last one wrong", "[" + object("", QByteArray(kId) + ", " + kRest + ", \"scale\": \"2\"") + "]", 0, 1},
        {"identifier not a UUID", "[" + object("", QByteArray("\"id\": \"3F2504E0\", ") + kRest) + "]", 0, 1},
        {"identifier a number", "[" + object("", QByteArray("\"id\": 7, ") + kRest) + "]", 0, 1},
        {"required key missing", "[" + object("", kRest) + "]", 0, 1},
        {"width as a fraction", "[" + object("", QByteArray(kId) + ", " + kRest + ", \"pixelWidth\": 10.0") + "]", 0, 1},
        {"width past 64 bits", "[" + object("", QByteArray(kId) + ", " + kRest + ", \"pixelWidth\": 9223372036854775808") + "]", 0, 1},
        {"width minus zero", "[" + object("", QByteArray(kId) + ", " + kRest + ", \"pixelWidth\": -0") + "]", 1, 0},
        {"negative width", "[" + object("", QByteArray(kId) + ", " + kRest + ", \"pixelWidth\": -1") + "]", 1, 0},
        {"stack flag a number", "[" + object("", QByteArray(kId) + ", " + kRest + ", \"isOnStack\": 1") + "]", 0, 1},
        {"optional date null", "[" + object("\"stackedAt\": null") + "]", 0, 1},
        {"optional date an integer", "[" + object("\"closedAt\": 800000001") + "]", 1, 0},
        {"revision a fraction", "[" + object("\"revision\": 1.5") + "]", 0, 1},
        {"duration an integer", "[" + object("\"duration\": 3") + "]", 1, 0},
        {"source an object", "[" + object("\"sourceApp\": {}") + "]", 0, 1},
        {"escaped file name", "[" + object("", QByteArray(kId) + ", " + kRest + ", \"fileName\": \"\\u00e9\\ud83d\\ude00.png\"") + "]", 1, 0},
        {"bad record among good ones", "[" + good + ", " + object("", kRest) + ", " + good + "]", 2, 1},
    };
    for (const auto& c : cases) {
        const auto decoded = CaptureIndex::decode(c.text);
        const auto reference = throughDocument(c.text);
        // Both results must agree with the table on whether there is a list at all before either
        // is opened below.
        ASSERT_EQ(decoded.has_value(), c.records.has_value()) << c.label;
        ASSERT_EQ(reference.has_value(), c.records.has_value()) << c.label;
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->records.size(), *c.records) << c.label;
        EXPECT_EQ(decoded->unreadable, c.unreadable) << c.label;
        // Equal counts could still hide a different field or order, so the records themselves are
        // compared too.
        EXPECT_EQ(decoded->records, reference->records) << c.label;
        EXPECT_EQ(decoded->unreadable, reference->unreadable) << c.label;
    }
}

// The comparison with the reference would miss a mistake made inside fromJson if both readings
// shared it, so here each field is checked against a value written out by hand. Width 10 and
// height 20 differ so that a swap shows, and closedAt is given as an integer to show it still
// becomes a date.
TEST(CaptureIndexReading, RecordFieldsComeOutAsWritten)
{
    const QByteArray text = "[" + object("\"stackedAt\": 800000001.25, \"closedAt\": 800000002, \"sourceApp\": \"캡처\", "
                                         "\"revision\": 4, \"duration\": 2.5, \"originalScale\": 2")
        + "]";
    const auto decoded = CaptureIndex::decode(text);
    ASSERT_TRUE(decoded && decoded->records.size() == 1);
    const CaptureItem& item = decoded->records.first();
    // The file holds the id without braces, a form QUuid reads as well.
    EXPECT_EQ(item.id, QUuid::fromString(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301")));
    EXPECT_EQ(item.fileName, "a.png");
    EXPECT_EQ(item.createdAt, Date{800000000.5});
    EXPECT_EQ(item.pixelWidth, 10);
    EXPECT_EQ(item.pixelHeight, 20);
    EXPECT_EQ(item.scale, 2);
    EXPECT_TRUE(item.isOnStack);
    EXPECT_EQ(item.stackedAt, Date{800000001.25});
    EXPECT_EQ(item.closedAt, Date{800000002});
    EXPECT_EQ(item.sourceApp, QString::fromUtf8("캡처"));
    EXPECT_EQ(item.revision, 4);
    EXPECT_EQ(item.duration, 2.5);
    EXPECT_EQ(item.originalScale, 2);
}
