/*
 * Renders symbol names through the icon set and reports those that come back without a drawing. A
 * fixed list is joined with the names the annotation tools supply, and misses are collected so
 * that one run lists them together.
 */
#include "app/services/Symbols.h"
#include "core/editor/AnnotationTool.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace kivano;

// Every symbol the program names, on cards, pins, menus, panels, chips, toasts, the editor and
// the history window: each has a drawing in the icon set.
TEST(Symbols, EverySymbolTheProgramNamesIsDrawn)
{
    QStringList names{
        "arrow.counterclockwise", "arrow.down.circle", "arrow.down.doc", "arrow.down.to.line",
        "arrow.left.arrow.right", "arrow.triangle.2.circlepath", "arrow.uturn.backward", "arrow.uturn.forward",
        "checkmark.circle.fill", "clock.arrow.circlepath", "crop", "cursorarrow.click", "display",
        "display.trianglebadge.exclamationmark", "doc.on.clipboard", "doc.on.doc", "doc.on.doc.fill", "doc.text",
        "exclamationmark.triangle", "exclamationmark.triangle.fill", "eye", "eye.slash", "eye.slash.circle", "film",
        "folder", "gearshape", "hand.draw", "hourglass", "link", "macwindow", "magnifyingglass", "mic.fill",
        "mic.slash.fill", "pause.circle", "pause.fill", "pencil", "person.and.background.dotted", "photo",
        "photo.badge.plus", "photo.on.rectangle", "photo.stack", "pin", "pin.fill", "play", "play.circle",
        "play.fill", "questionmark.circle", "record.circle", "record.circle.fill", "rectangle.dashed", "scissors",
        "speaker.wave.2.fill", "square.and.arrow.down", "square.and.arrow.down.fill",
        "square.and.arrow.down.on.square", "square.stack.3d.up", "square.stack.3d.up.fill", "stop.circle",
        "stop.fill", "text.viewfinder", "timer", "trash", "tray", "xmark", "xmark.circle",
    };
    // Tool symbols are asked for here instead of being typed above, so a tool added to all() is
    // covered without touching the list. A name present in both is merely rendered twice.
    for (AnnotationTool tool : AnnotationTools::all())
        names << AnnotationTools::symbolName(tool);
    QStringList missing;
    for (const QString& name : std::as_const(names)) {
        // A null pixmap is the sole sign of a missing drawing here. The size and colour are not
        // checked, so a blank but non-null pixmap would pass.
        if (Symbols::pixmap(name, 13, Qt::black, 2).isNull())
            missing << name;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}
