#include "core/editor/EditDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kivano::Annotation;
using kivano::CaptureBackground;
using kivano::EditDocument;

TEST(EditDocument, ReadsEveryFormItMayFind)
{
    const QByteArray mark = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"arrow","start":[1,2],"end":[30,40],
        "color":{"r":1,"g":0,"b":0,"a":1},"lineWidth":4})";
    const QByteArray background = R"({"kind":"gradient","preset":2,"padding":0})";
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
    const QByteArray data = document.encoded();
    EXPECT_FALSE(data.contains('\n'));
    const auto parsed = nlohmann::json::parse(data.toStdString());
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(EditDocument::read(data), document);
    EXPECT_EQ(EditDocument::read(EditDocument{}.encoded()).annotations.size(), 0);
}
