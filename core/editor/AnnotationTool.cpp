/*
 * Keeps the fixed facts about each tool in one table and answers lookups from it in both
 * directions. Going from a tool to its name, title or symbol indexes the table directly, while
 * going from a stored name or key code scans it and gives none when no row matches. Stroke sizes
 * work the same way, with small arrays indexed by the enum's value.
 */
#include "core/editor/AnnotationTool.h"

#include <QCoreApplication>

namespace kivano {

namespace {

struct ToolRow {
    AnnotationTool tool;
    const char* raw;
    const char* title;
    int keyCode;
    const char* symbol;
};

// Rows must stay in the enum's order, because row() uses the tool's value as the index. all()
// returns this order too. Key codes must be unique, as forKeyCode takes the first match. The
// titles are only marked for translation here; title() looks them up when called, under the same
// "AnnotationTool" context.
const ToolRow kTools[] = {
    {AnnotationTool::select, "select", QT_TRANSLATE_NOOP("AnnotationTool", "선택"), 9, "cursorarrow"},
    {AnnotationTool::arrow, "arrow", QT_TRANSLATE_NOOP("AnnotationTool", "화살표"), 0, "arrow.up.right"},
    {AnnotationTool::rectangle, "rectangle", QT_TRANSLATE_NOOP("AnnotationTool", "사각형"), 15, "rectangle"},
    {AnnotationTool::ellipse, "ellipse", QT_TRANSLATE_NOOP("AnnotationTool", "원"), 31, "circle"},
    {AnnotationTool::text, "text", QT_TRANSLATE_NOOP("AnnotationTool", "텍스트"), 17, "textformat"},
    {AnnotationTool::pen, "pen", QT_TRANSLATE_NOOP("AnnotationTool", "펜"), 35, "pencil.tip"},
    {AnnotationTool::highlight, "highlight", QT_TRANSLATE_NOOP("AnnotationTool", "형광펜"), 4, "highlighter"},
    {AnnotationTool::pixelate, "pixelate", QT_TRANSLATE_NOOP("AnnotationTool", "모자이크"), 46, "checkerboard.rectangle"},
    {AnnotationTool::counter, "counter", QT_TRANSLATE_NOOP("AnnotationTool", "번호"), 45, "1.circle"},
};

const ToolRow& row(AnnotationTool tool)
{
    return kTools[int(tool)];
}

} // namespace

const QList<AnnotationTool>& AnnotationTools::all()
{
    // Built from the table on first use, so a row added there appears here by itself.
    static const QList<AnnotationTool> tools = [] {
        QList<AnnotationTool> list;
        for (const ToolRow& r : kTools)
            list.append(r.tool);
        return list;
    }();
    return tools;
}

QString AnnotationTools::rawValue(AnnotationTool tool)
{
    return QString::fromLatin1(row(tool).raw);
}

std::optional<AnnotationTool> AnnotationTools::fromRawValue(const QString& text)
{
    for (const ToolRow& r : kTools) {
        if (text == QLatin1String(r.raw))
            return r.tool;
    }
    return std::nullopt;
}

QString AnnotationTools::title(AnnotationTool tool)
{
    return QCoreApplication::translate("AnnotationTool", row(tool).title);
}

QString AnnotationTools::symbolName(AnnotationTool tool)
{
    return QString::fromLatin1(row(tool).symbol);
}

std::optional<AnnotationTool> AnnotationTools::forKeyCode(int keyCode)
{
    for (const ToolRow& r : kTools) {
        if (r.keyCode == keyCode)
            return r.tool;
    }
    return std::nullopt;
}

const QList<StrokeSize>& StrokeSizes::all()
{
    static const QList<StrokeSize> sizes = {StrokeSize::small, StrokeSize::medium, StrokeSize::large};
    return sizes;
}

std::optional<StrokeSize> StrokeSizes::fromRawValue(int value)
{
    // The cast below accepts any integer, so the range is checked first: 3 gives none instead of a
    // size that would index past the arrays below.
    if (value < 0 || value > 2)
        return std::nullopt;
    return StrokeSize(value);
}

double StrokeSizes::lineWidth(StrokeSize size)
{
    // Ordered small, medium, large, as the enum's values index it; fontSize does the same.
    constexpr double widths[] = {2.5, 4, 7};
    return widths[int(size)];
}

double StrokeSizes::fontSize(StrokeSize size)
{
    constexpr double sizes[] = {16, 24, 36};
    return sizes[int(size)];
}

} // namespace kivano
