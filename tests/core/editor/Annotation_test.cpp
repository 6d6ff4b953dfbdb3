/*
 * Checks the annotation value type that the editor draws, moves and saves, along with the colour,
 * tool and stroke-size tables that go with it. The JSON tests write marks out as text, read them
 * back and compare, then damage one well-formed object in many ways to pin down which input is
 * refused. The remaining tests fix the values derived from kind, anchors and points, and how
 * moving and comparing treat stroke points that a snapshot may share. Each test builds its own
 * marks, so the order of tests does not matter.
 */
#include "core/editor/Annotation.h"
#include "core/editor/AnnotationTool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kivano::Annotation;
using kivano::RGBAColor;
using nlohmann::json;

namespace {

// Parses afresh on each call, so a caller may damage its copy without touching the next case. It
// holds the six keys of a mark whose optional parts (text, fontSize, number, points) are all
// absent.
json minimalMark()
{
    return json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"rectangle",
        "start":[1,2],"end":[30.5,40],"color":{"r":1,"g":0,"b":0,"a":1},"lineWidth":4})");
}

} // namespace

TEST(AnnotationColor, HexAndLightness)
{
    // Each byte is divided by 255: 0xCC is 204, and 204 / 255 = 0.8. Alpha is not taken from the
    // hex value and comes out as 1.
    const RGBAColor yellow = RGBAColor::fromHex(0xFFCC00);
    EXPECT_EQ(yellow, (RGBAColor{1, 0.8, 0, 1}));
    EXPECT_EQ(RGBAColor::fromHex(0xAB000000), (RGBAColor{0, 0, 0, 1})) << "the top byte is ignored";
    // Lightness is a weighted sum of red, green and blue. Mid grey sums to 0.5 and counts as dark,
    // yellow at 0.7686 counts as light, so the limit lies between them.
    const struct {
        RGBAColor color;
        bool light;
    } cases[] = {
        {yellow, true},                  // 0.299 + 0.4696 = 0.7686
        {RGBAColor{1, 1, 1, 0}, true},   // alpha plays no part
        {RGBAColor{0.8, 0.8, 0.8, 1}, true},
        {RGBAColor{0.5, 0.5, 0.5, 1}, false},
        {RGBAColor::palette()[5], false}, // near-black
        {RGBAColor::palette()[4], false}, // blue
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.color.isLight(), c.light) << c.color.r << "," << c.color.g << "," << c.color.b;
    ASSERT_EQ(RGBAColor::palette().size(), 7);
    EXPECT_EQ(RGBAColor::palette()[1], RGBAColor::fromHex(0xFF6B35));
}

TEST(AnnotationJson, RoundTripsEveryField)
{
    Annotation full;
    full.kind = Annotation::Kind::pen;
    full.start = {0.1, 0.2};
    full.end = {1e300, -3};
    full.color = {0.1, 0.2, 0.3, 0.4};
    full.lineWidth = 2.5;
    full.text = QString::fromUtf8("한글 text");
    full.fontSize = 24;
    full.number = -7;
    full.points = Annotation::makePoints({{1, 2}, {3.3, 4.4}});
    Annotation bare;
    bare.kind = Annotation::Kind::arrow;
    Annotation emptyStroke;
    emptyStroke.kind = Annotation::Kind::highlight;
    // A list with nothing in it is a different state from the absent points of the mark above, and
    // the JSON has to keep the two apart because equality does.
    emptyStroke.points = Annotation::makePoints({});

    for (const Annotation& mark : {full, bare, emptyStroke}) {
        const json encoded = mark.toJson();
        // Going through text, instead of handing the json value straight over, also tests that
        // doubles such as 0.1 are printed with enough digits and that the Korean text survives as
        // UTF-8.
        const auto decoded = Annotation::fromJson(json::parse(encoded.dump()));
        ASSERT_TRUE(decoded) << encoded.dump();
        EXPECT_EQ(*decoded, mark) << encoded.dump();
    }
    EXPECT_EQ(bare.toJson().size(), 6u) << "absent optionals are left out";
    EXPECT_TRUE(emptyStroke.toJson()["points"].is_array()) << "an empty stroke keeps its empty list";
    const std::string id = full.toJson()["id"].get<std::string>();
    // QUuid prints lower-case hex digits, so the writer has to raise them itself.
    EXPECT_EQ(QString::fromStdString(id), QString::fromStdString(id).toUpper());
}

TEST(AnnotationJson, ReadsLenientFormsAndRefusesWrongOnes)
{
    // INT64_MAX reads but 2^63, one higher, does not: nlohmann holds it as an unsigned value, and
    // a plain conversion to a signed 64-bit integer would turn it negative instead of failing.
    const struct {
        const char* name;
        std::function<void(json&)> change;
        bool reads;
    } cases[] = {
        {"minimal", [](json&) {}, true},
        {"lower-case id", [](json& j) { j["id"] = "6f9619ff-8b86-d011-b42d-00c04fc964ff"; }, true},
        {"null optionals", [](json& j) { j["text"] = nullptr; j["fontSize"] = nullptr; j["number"] = nullptr; j["points"] = nullptr; }, true},
        {"integer coordinates", [](json& j) { j["points"] = json::array({json::array({1, 2})}); }, true},
        {"unknown keys", [](json& j) { j["future"] = 1; }, true},
        {"largest number", [](json& j) { j["number"] = INT64_MAX; }, true},
        {"missing a", [](json& j) { j["color"].erase("a"); }, false},
        {"unknown kind", [](json& j) { j["kind"] = "star"; }, false},
        {"kind in capitals", [](json& j) { j["kind"] = "Rectangle"; }, false},
        {"missing lineWidth", [](json& j) { j.erase("lineWidth"); }, false},
        {"missing id", [](json& j) { j.erase("id"); }, false},
        {"id not a uuid", [](json& j) { j["id"] = "nope"; }, false},
        {"three-element point", [](json& j) { j["start"] = json::array({1, 2, 3}); }, false},
        {"string coordinate", [](json& j) { j["end"] = json::array({"1", 2}); }, false},
        {"2^63 as number", [](json& j) { j["number"] = std::uint64_t(1) << 63; }, false},
        {"fractional number", [](json& j) { j["number"] = 1.5; }, false},
        {"text not a string", [](json& j) { j["text"] = 5; }, false},
        {"bad point in list", [](json& j) { j["points"] = json::array({json::array({1})}); }, false},
        {"not an object", [](json& j) { j = json::array(); }, false},
    };
    for (const auto& c : cases) {
        json mark = minimalMark();
        c.change(mark);
        EXPECT_EQ(Annotation::fromJson(mark).has_value(), c.reads) << c.name;
    }
}

TEST(AnnotationJson, AListFailsAsAWhole)
{
    json list = json::array({minimalMark(), minimalMark()});
    ASSERT_TRUE(Annotation::listFromJson(list));
    EXPECT_EQ(Annotation::listFromJson(list)->size(), 2);
    // Spoils only the second mark, yet the readable first one is not returned on its own.
    list[1]["kind"] = 3;
    EXPECT_FALSE(Annotation::listFromJson(list));
    EXPECT_FALSE(Annotation::listFromJson(json::object()));
}

TEST(Annotation, DerivedValues)
{
    Annotation box;
    box.kind = Annotation::Kind::rectangle;
    box.start = {50, 40};
    box.end = {10, 0};
    EXPECT_EQ(box.rect(), QRectF(10, 0, 40, 40)) << "drawn from bottom-right to top-left";
    EXPECT_FALSE(box.isStroke());

    Annotation highlighter;
    highlighter.kind = Annotation::Kind::highlight;
    highlighter.lineWidth = 3;
    highlighter.points = Annotation::makePoints({});
    EXPECT_TRUE(highlighter.isStroke());
    // A highlighter paints four times its line width, 3 * 4 = 12, whereas the pen below paints its
    // own 4.
    EXPECT_EQ(highlighter.paintedWidth(), 12);
    EXPECT_FALSE(highlighter.strokeBounds()) << "no points, no bounds";

    Annotation pen;
    pen.kind = Annotation::Kind::pen;
    pen.lineWidth = 4;
    pen.points = Annotation::makePoints({{10, 10}, {20, 30}});
    EXPECT_EQ(pen.paintedWidth(), 4);
    // The points span 10 to 20 across and 10 to 30 down. Half the painted width, 2, is added on
    // each side: 10 - 2 = 8, width 10 + 4 = 14, height 20 + 4 = 24.
    EXPECT_EQ(*pen.strokeBounds(), QRectF(8, 8, 14, 24));
    Annotation counter;
    counter.kind = Annotation::Kind::counter;
    counter.lineWidth = 4;
    EXPECT_DOUBLE_EQ(counter.counterRadius(), 18.4);
}

TEST(Annotation, MoveRoundsOnlyStrokePoints)
{
    Annotation pen;
    pen.kind = Annotation::Kind::pen;
    pen.start = {10.04, 3};
    pen.end = {1.23, 4.56};
    pen.points = Annotation::makePoints({{10.04, 3}});
    // Shares the list with the mark, so move() has to put a new list in place; editing the shared
    // one would change this snapshot too.
    const Annotation::Points before = pen.points;
    pen.move({0, 0});
    EXPECT_EQ(pen.pointList().first(), QPointF(10, 3));
    EXPECT_EQ(pen.start.x(), 10.04) << "anchors are never rounded";
    EXPECT_EQ(before->first().x(), 10.04) << "a snapshot sharing the old points keeps them";

    // Starts from the already rounded 10: 10 + 0.26 = 10.26, which rounds to 10.3. The end anchor
    // keeps its full value, 1.23 + 0.26 = 1.49.
    pen.move({0.26, -1});
    EXPECT_EQ(pen.pointList().first(), QPointF(10.3, 2));
    EXPECT_DOUBLE_EQ(pen.end.x(), 1.49);

    Annotation arrow;
    arrow.move({1, 1});
    EXPECT_FALSE(arrow.points) << "absent points stay absent";
}

TEST(Annotation, EqualityComparesEveryFieldExactly)
{
    Annotation a;
    a.points = Annotation::makePoints({{1, 1}});
    Annotation b = a;
    EXPECT_EQ(a, b);
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b) << "differ only in id";
    b = a;
    // Qt's own QPointF comparison is fuzzy and would take 1 and 1 + 1e-13 as equal, so the mark
    // has to compare coordinates itself.
    b.points = Annotation::makePoints({{1, 1 + 1e-13}});
    EXPECT_NE(a, b) << "doubles by value, not fuzzily";
    b = a;
    b.points.reset();
    EXPECT_NE(a, b) << "absent equals absent only";
}

TEST(AnnotationTool, NamesSizesAndKeys)
{
    using kivano::AnnotationTool;
    using kivano::AnnotationTools;
    using kivano::StrokeSize;
    using kivano::StrokeSizes;
    EXPECT_EQ(AnnotationTools::fromRawValue("arrow"), AnnotationTool::arrow);
    EXPECT_FALSE(AnnotationTools::fromRawValue("Arrow"));
    EXPECT_EQ(AnnotationTools::rawValue(AnnotationTool::pixelate), "pixelate");
    EXPECT_EQ(AnnotationTools::forKeyCode(9), AnnotationTool::select);
    EXPECT_EQ(AnnotationTools::forKeyCode(46), AnnotationTool::pixelate);
    EXPECT_EQ(AnnotationTools::forKeyCode(45), AnnotationTool::counter);
    EXPECT_FALSE(AnnotationTools::forKeyCode(8));
    // Raw values just outside the range give no size instead of the nearest one, which leaves the
    // fallback to the caller.
    EXPECT_FALSE(StrokeSizes::fromRawValue(3));
    EXPECT_FALSE(StrokeSizes::fromRawValue(-1));
    EXPECT_EQ(StrokeSizes::fromRawValue(2), StrokeSize::large);
    EXPECT_EQ(StrokeSizes::lineWidth(StrokeSize::small), 2.5);
    EXPECT_EQ(StrokeSizes::fontSize(StrokeSize::large), 36);
}
