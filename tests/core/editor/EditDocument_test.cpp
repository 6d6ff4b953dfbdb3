/*
 * Checks how the editor's marks and background are read from bytes and written back. Reading
 * yields a document for each input tried here, falling back to an empty one with the default
 * background, while writing returns an optional that is empty when a number can't be stored. The
 * longer tests chain the two, reading, moving, saving and reopening a document to see that its
 * marks survive.
 */
#include "core/editor/EditDocument.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using kivano::Annotation;
using kivano::CaptureBackground;
using kivano::EditDocument;

TEST(EditDocument, ReadsEveryFormItMayFind)
{
    const QByteArray mark = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"arrow","start":[1,2],"end":[30,40],
        "color":{"r":1,"g":0,"b":0,"a":1},"lineWidth":4})";
    const QByteArray background = R"({"kind":"gradient","preset":2,"padding":0})";
    // Reading is all or nothing: one bad mark also discards the good marks and the background. An
    // object without a background key is refused too, although a bare list is accepted and gets
    // the default background.
    const struct {
        const char* name;
        QByteArray data;
        qsizetype marks;
        CaptureBackground::Kind kind;
    } cases[] = {
        {"full", "{\"annotations\":[" + mark + "],\"background\":" + background + "}", 1, CaptureBackground::Kind::gradient},
        {"bare list", "[" + mark + "," + mark + "]", 2, CaptureBackground::Kind::none},
        {"no background key", "{\"annotations\":[" + mark + "]}", 0, CaptureBackground::Kind::none},
        {"bad mark in full", "{\"annotations\":[{}],\"background\":" + background + "}", 0, CaptureBackground::Kind::none},
        {"bad mark in list", "[" + mark + ",{}]", 0, CaptureBackground::Kind::none},
        {"not JSON", "garbage", 0, CaptureBackground::Kind::none},
        {"empty file", "", 0, CaptureBackground::Kind::none},
    };
    for (const auto& c : cases) {
        const EditDocument document = EditDocument::read(c.data);
        EXPECT_EQ(document.annotations.size(), c.marks) << c.name;
        EXPECT_EQ(document.background.kind, c.kind) << c.name;
        if (c.kind == CaptureBackground::Kind::none) {
            EXPECT_EQ(document.background.padding, 1) << c.name;
        }
    }
}

TEST(EditDocument, RoundTripsAsACompactObjectWithTwoKeys)
{
    EditDocument document;
    Annotation counter;
    counter.kind = Annotation::Kind::counter;
    counter.number = 3;
    document.annotations = {counter};
    document.background.kind = CaptureBackground::Kind::solid;
    document.background.preset = 1;
    // A failed write becomes empty bytes, which the parser below rejects with an exception, so the
    // failure can't go unnoticed.
    const QByteArray data = document.encoded().value_or(QByteArray());
    EXPECT_FALSE(data.contains('\n'));
    const auto parsed = nlohmann::json::parse(data.toStdString());
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(EditDocument::read(data), document);
    EXPECT_EQ(EditDocument::read(EditDocument{}.encoded().value_or("x")).annotations.size(), 0);
}

TEST(EditDocument, HugeNumbersAreBroughtWithinReachSoAMovedMarkKeepsItsPlace)
{
    // These values sit just under the largest double, about 1.8e308, so a little arithmetic could
    // make them infinite, and encoded() would then refuse the whole document. Limiting them on
    // reading keeps the later move and save possible.
    const QByteArray text = R"({"annotations":[
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"pen","start":[1e308,2],"end":[-1e308,1.7e308],
         "color":{"r":1,"g":0,"b":0,"a":1},"lineWidth":1e308,"points":[[1e308,-1e308],[3,4]]},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC96500","kind":"text","start":[1,2],"end":[3,4],
         "color":{"r":1,"g":0,"b":0,"a":1},"lineWidth":2,"text":"a","fontSize":1e308}],
        "background":{"kind":"none","preset":0,"padding":1}})";
    EditDocument document = EditDocument::read(text);
    ASSERT_EQ(document.annotations.size(), 2);
    for (Annotation& mark : document.annotations)
        mark.move(QSizeF(12.5, -7));
    const auto saved = document.encoded();
    ASSERT_TRUE(saved);
    const EditDocument reopened = EditDocument::read(*saved);
    ASSERT_EQ(reopened.annotations.size(), 2);
    for (const Annotation& mark : reopened.annotations)
        EXPECT_TRUE(mark.isFinite());
    // The ordinary mark beside the huge one moves by the exact offset: 1 + 12.5 = 13.5 and 2 - 7 =
    // -5.
    EXPECT_EQ(reopened.annotations[1].start, QPointF(13.5, -5));
}

TEST(EditDocument, ANumberThatIsNotFiniteIsNeverWritten)
{
    // JSON has no infinity or NaN, and nlohmann writes null for both. A null coordinate would make
    // the reader drop every mark, so the write is refused instead.
    for (const double value : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EditDocument document;
        document.annotations = {Annotation{}, Annotation{}};
        document.annotations[1].end = QPointF(1, value);
        EXPECT_FALSE(document.encoded()) << value;
        // Makes the second mark finite again, so the refusal below can come only from the stroke
        // point in the first.
        document.annotations[1].end = QPointF(1, 2);
        document.annotations[0].points = Annotation::makePoints({QPointF(value, 0)});
        EXPECT_FALSE(document.encoded()) << value;
    }
}
