#pragma once

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace kivano::URLCommandParameters {

// One query item, percent-decoded; an item without "=" has no value ("+" stays a plus).
struct Item {
    QString name;
    std::optional<QString> value;
};

QList<Item> items(const QUrl& url);
QSet<QString> names(const QList<Item>& items);
// The value of the first item with the name (names compare with case).
std::optional<QString> value(const QList<Item>& items, const QString& name);

// A whole value read as a number: no blanks, no "+", no hexadecimal, nothing after it. "inf",
// "infinity" and "nan" read as such, and a number past the range of a double as an infinity or
// a zero of its sign, as the C library reads them.
std::optional<double> number(const std::optional<QString>& value);

// A region to record: the index of the display in the shared monitor order and the rectangle in
// that display's points, origin at its lower-left corner.
struct Region {
    int displayIndex = 0;
    QRectF rect;
    friend bool operator==(const Region&, const Region&) = default;
};

// "x", "y", "width", "height" in points from the display's top-left corner, y downwards, and
// "display" counted from 1 (1 when absent or unreadable). `screenHeights` are the heights in
// points of the displays in the shared order. None when any value does not read or the display
// does not exist. The vertical extent is kept within the display before it is flipped.
std::optional<Region> region(const QList<Item>& items, const QList<double>& screenHeights);

// The file a "path" value names: "~" and "~/..." start at `home`, by string operations only.
// None when the result is not an absolute path.
std::optional<QString> filePath(const QString& value, const QString& home);

} // namespace kivano::URLCommandParameters
