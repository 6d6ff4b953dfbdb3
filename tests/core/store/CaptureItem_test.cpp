/*
 * Exercises the record kept for each capture: what its file name says about its kind, how its size
 * and duration are presented, how records are ordered and put back on the stack, and how they are
 * written as JSON. Ordering and restoring both rest on the stacking date, which restoring sets
 * anew. The JSON tests go through real text and back, then damage one key at a time to show that
 * reading is strict. Items come from a small helper that sets only an id, a name and the dates.
 */
#include "core/store/CaptureItem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kivano::CaptureItem;

TEST(CaptureItemKind, FollowsLowerCasedExtension)
{
    // The match ignores case, and a name without an extension counts as an image.
    const struct {
        const char* name;
        CaptureItem::Kind kind;
    } cases[] = {
        {"Shot.PNG", CaptureItem::Kind::image}, {"notes", CaptureItem::Kind::image},
        {"a.jpeg", CaptureItem::Kind::image},   {"clip.TXT", CaptureItem::Kind::text},
        {"page.WEBLOC", CaptureItem::Kind::link}, {"movie.MOV", CaptureItem::Kind::video},
        {"x.m4v", CaptureItem::Kind::video},    {"y.mp4", CaptureItem::Kind::video},
        {"anim.Gif", CaptureItem::Kind::gif},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureItem::kindOf(c.name), c.kind) << c.name;
}

namespace {

// Each call makes a new random id, so two items never compare equal by accident, even with the
// same dates.
CaptureItem makeItem(double created, std::optional<double> stacked = std::nullopt)
{
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.fileName = "a.png";
    item.createdAt = kivano::Date{created};
    if (stacked)
        item.stackedAt = kivano::Date{*stacked};
    return item;
}

} // namespace

TEST(CaptureItemSize, PointsDivideByScaleOfAtLeastTwo)
{
    CaptureItem item = makeItem(0);
    item.pixelWidth = 2880;
    item.pixelHeight = 1800;
    // Only a scale of 2 or more divides: 2880 / 2 = 1440. Scales 1, 0 and -3 leave the pixels as
    // they are, which also rules out a division by zero and a negative size.
    for (const auto& [scale, width, height] :
         {std::tuple{2, 1440.0, 900.0}, {1, 2880.0, 1800.0}, {0, 2880.0, 1800.0}, {-3, 2880.0, 1800.0}}) {
        item.scale = scale;
        EXPECT_DOUBLE_EQ(item.pointWidth(), width) << scale;
        EXPECT_DOUBLE_EQ(item.pointHeight(), height) << scale;
    }
}

TEST(CaptureItemDuration, FormatsMinutesAndHours)
{
    // Fractions are cut off and never rounded up, so 3599.5 stays 59:59 and does not become an
    // hour. Negative and non-finite values read as 0:00, and so do huge ones: 1e300 and -9.3e18 do
    // not fit a 64-bit integer, and converting them would be undefined in C++.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},        {7.9, "0:07"},       {59.99, "0:59"},     {754, "12:34"},
        {3599.5, "59:59"},  {3600, "1:00:00"},   {3723, "1:02:03"},   {36000, "10:00:00"},
        {-5, "0:00"},       {std::nan(""), "0:00"}, {INFINITY, "0:00"}, {-INFINITY, "0:00"},
        {1e300, "0:00"},    {-1e300, "0:00"},       {-9.3e18, "0:00"},   {-0.5, "0:00"},
        {0.99, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureItem::formatDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(CaptureItemDuration, TextOnlyWhenDurationPresent)
{
    CaptureItem item = makeItem(0);
    EXPECT_FALSE(item.durationText().has_value());
    item.duration = 65.2;
    EXPECT_EQ(item.durationText(), QString("1:05"));
}

TEST(CaptureItemStackOrder, UsesStackedAtThenCreatedAt)
{
    // Both were stacked at 100, so the creation dates 10 and 20 break the tie.
    const CaptureItem early = makeItem(10, 100);
    const CaptureItem late = makeItem(20, 100);
    EXPECT_TRUE(CaptureItem::stackOrder(early, late));
    EXPECT_FALSE(CaptureItem::stackOrder(late, early));

    // Without a stacking date the creation date stands in. 50 comes before 60, although the
    // restored item was created earlier, at 5.
    const CaptureItem unstacked = makeItem(50);
    const CaptureItem restored = makeItem(5, 60);
    EXPECT_TRUE(CaptureItem::stackOrder(unstacked, restored));
    EXPECT_FALSE(CaptureItem::stackOrder(restored, unstacked));
    // An item must not come before itself: std::sort needs a strict order and may misbehave
    // without one.
    EXPECT_FALSE(CaptureItem::stackOrder(early, early));
}

TEST(CaptureItemRestoring, PutsOnlyClosedListedRecordsBack)
{
    // The three items separate the two conditions: the first is closed and listed, the second
    // listed but still on the stack, the third closed but not listed. Only the first may change,
    // and the order of the list is kept.
    CaptureItem closed = makeItem(1, 1);
    closed.isOnStack = false;
    closed.closedAt = kivano::Date{5};
    CaptureItem onStack = makeItem(2, 2);
    CaptureItem otherClosed = makeItem(3, 3);
    otherClosed.isOnStack = false;
    otherClosed.closedAt = kivano::Date{6};
    const QList<CaptureItem> items{closed, onStack, otherClosed};

    const auto result = CaptureItem::restoring(items, {closed.id, onStack.id}, kivano::Date{99});
    ASSERT_EQ(result.size(), 3);
    EXPECT_TRUE(result[0].isOnStack);
    EXPECT_EQ(result[0].stackedAt, kivano::Date{99});
    EXPECT_FALSE(result[0].closedAt.has_value());
    // Being listed is not enough: an item still on the stack keeps its old stacking date of 2 and
    // so its place.
    EXPECT_EQ(result[1], onStack);
    EXPECT_EQ(result[2], otherClosed);

    // An unknown id is ignored, neither adding a record nor failing.
    EXPECT_EQ(CaptureItem::restoring(items, {QUuid::createUuid(), onStack.id}, kivano::Date{99}), items);
}

TEST(CaptureItemJson, RoundTripsBitExactWithSevenRequiredKeys)
{
    // A date that uses the full precision of a double, so writing too few digits would show up as
    // a different value after the round trip.
    CaptureItem item = makeItem(787654321.123456789);
    item.pixelWidth = 3000;
    item.pixelHeight = 4000;
    item.scale = 2;
    item.isOnStack = false;

    const nlohmann::json object = item.toJson();
    // Optional fields without a value are left out of the object, not written as null, so seven
    // keys remain.
    EXPECT_EQ(object.size(), 7u);
    EXPECT_EQ(object["id"], item.id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    // Going through dump and parse tests the written text and not just the object in memory.
    const auto reread = CaptureItem::fromJson(nlohmann::json::parse(object.dump()));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, item);
    EXPECT_EQ(reread->createdAt.secondsSinceReferenceDate, 787654321.123456789);

    // Now the six optional fields are filled, including a name outside ASCII, and must all survive
    // the same trip.
    item.stackedAt = kivano::Date{1.5};
    item.closedAt = kivano::Date{2.25};
    item.sourceApp = QString("터미널");
    item.revision = 3;
    item.duration = 12.75;
    item.originalScale = 2;
    const auto full = CaptureItem::fromJson(nlohmann::json::parse(item.toJson().dump()));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, item);
}

TEST(CaptureItemJson, RejectsMissingOrWrongTypedKeys)
{
    const nlohmann::json good = makeItem(1).toJson();
    ASSERT_TRUE(CaptureItem::fromJson(good).has_value());
    // No value is converted to fit: a number is not accepted for a boolean, nor a boolean or a
    // fraction for a whole number. Optional keys may be absent, but one that is present with the
    // wrong type still rejects the whole record.
    const std::vector<std::pair<const char*, nlohmann::json>> wrong = {
        {"id", 5},           {"id", "not-a-uuid"}, {"fileName", 1},     {"createdAt", "yesterday"},
        {"pixelWidth", 1.5}, {"pixelHeight", "9"}, {"scale", true},     {"isOnStack", 1},
        {"stackedAt", "x"},  {"revision", 1.25},   {"duration", "long"}, {"sourceApp", 7},
    };
    for (const auto& [key, value] : wrong) {
        // A fresh copy for each pass, so exactly one key is wrong and the rejection can be blamed
        // on it.
        nlohmann::json broken = good;
        broken[key] = value;
        EXPECT_FALSE(CaptureItem::fromJson(broken).has_value()) << key;
    }
    for (const char* key : {"id", "fileName", "createdAt", "pixelWidth", "pixelHeight", "scale", "isOnStack"}) {
        nlohmann::json missing = good;
        missing.erase(key);
        EXPECT_FALSE(CaptureItem::fromJson(missing).has_value()) << key;
    }
    EXPECT_FALSE(CaptureItem::fromJson(nlohmann::json::array()).has_value());
}
