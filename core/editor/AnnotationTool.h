#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kivano {

// The editor's tools, in toolbar order; each drawing tool makes the mark kind of the same name.
enum class AnnotationTool { select, arrow, rectangle, ellipse, text, pen, highlight, pixelate, counter };

struct AnnotationTools {
    static const QList<AnnotationTool>& all();
    // The stored name ("editor.tool"); reading is exact, so "Arrow" is no tool.
    static QString rawValue(AnnotationTool tool);
    static std::optional<AnnotationTool> fromRawValue(const QString& text);
    static QString title(AnnotationTool tool);
    // The toolbar symbol's name in our icon set.
    static QString symbolName(AnnotationTool tool);
    // The tool of a letter key, by the positional key code the hot keys also use (V 9, A 0, ...).
    static std::optional<AnnotationTool> forKeyCode(int keyCode);
};

// The three mark sizes; widths and font sizes are points of the capture.
enum class StrokeSize { small = 0, medium = 1, large = 2 };

struct StrokeSizes {
    static const QList<StrokeSize>& all();
    static std::optional<StrokeSize> fromRawValue(int value);
    static double lineWidth(StrokeSize size);
    static double fontSize(StrokeSize size);
};

} // namespace kivano
