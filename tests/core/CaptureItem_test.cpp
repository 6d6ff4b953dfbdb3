/*
 * Maps file names to capture kinds by their extension, compared in lower case: "Shot.PNG" is an
 * image and "anim.Gif" has a kind of its own, while a name without an extension, such as "notes",
 * counts as an image.
 */
#include "core/CaptureItem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kivano::CaptureItem;

TEST(CaptureItemKind, FollowsLowerCasedExtension)
{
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
