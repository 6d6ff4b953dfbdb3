/*
 * Checks how the tool, colour and stroke size are restored from stored JSON values, and how large
 * the editor's content area becomes for a given picture, scale, background and screen frame. Both
 * are calculations on their arguments alone, so each test is a table of inputs and expected
 * results.
 */
#include "core/capture/CaptureBackground.h"
#include "core/editor/EditorStyle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kivano::AnnotationTool;
using kivano::CaptureBackground;
using kivano::EditorStyle;
using kivano::StrokeSize;
using nlohmann::json;

TEST(EditorStyle, RestoresWhatCanBeRead)
{
    // Each value falls back on its own: an unreadable tool becomes arrow and an unreadable size
    // medium, while a whole-number colour is clamped to 0 to 6. 2^63 clamps to 6 as well, which
    // requires comparing before narrowing to int.
    const struct {
        std::optional<json> tool, color, size;
        AnnotationTool wantTool;
        int wantColor;
        StrokeSize wantSize;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, AnnotationTool::arrow, 0, StrokeSize::medium},
        {"pen", 3, 2, AnnotationTool::pen, 3, StrokeSize::large},
        {"Pen", 12, 7, AnnotationTool::arrow, 6, StrokeSize::medium}, // 12 clamps to the last colour
        {"lasso", -4, -1, AnnotationTool::arrow, 0, StrokeSize::medium},
        {5, "2", 1.5, AnnotationTool::arrow, 0, StrokeSize::medium},       // wrong types
        {"select", std::uint64_t(1) << 63, 0, AnnotationTool::select, 6, StrokeSize::small},
    };
    for (const auto& c : cases) {
        const EditorStyle style = EditorStyle::fromStored(c.tool, c.color, c.size);
        const std::string label = c.tool ? c.tool->dump() : "absent";
        EXPECT_EQ(style.tool, c.wantTool) << label;
        EXPECT_EQ(style.colorIndex, c.wantColor) << label;
        EXPECT_EQ(style.size, c.wantSize) << label;
    }
}

TEST(EditorStyle, ContentSize)
{
    CaptureBackground gradient;
    gradient.kind = CaptureBackground::Kind::gradient;
    gradient.padding = 1;
    const QSizeF large(3000, 2000);
    // In the first row, 90 pixels of padding per side make 1180 by 780 pixels, or 590 by 390 at
    // scale 2, and a minimum size lifts that. In the second, the width is 2400 + 48 = 2448. In the
    // last, 0.85 * 800 = 680 and 0.85 * 500 = 425, so the cap beats the minimum.
    const struct {
        QSize pixels;
        double scale;
        CaptureBackground background;
        QSizeF frame;
        QSize content;
    } cases[] = {
        {{1000, 600}, 2, gradient, large, {820, 520}},      // 590 x 390 points with 180 px padding
        {{2400, 1600}, 1, CaptureBackground{}, large, {2448, 1700}},
        {{2400, 1600}, 1, gradient, {1440, 900}, {1224, 765}}, // 0.85 of the visible frame
        {{300, 200}, 1, CaptureBackground{}, {800, 500}, {680, 425}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorStyle::contentSize(c.pixels, c.scale, c.background, c.frame), c.content) << c.pixels.width();
}
