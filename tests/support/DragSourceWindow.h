#pragma once

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

namespace kivano::test {

// Another client's window (tests/helpers/drag-source) that a drag of FILE starts from: in MODE
// "file" as its URL, "xds", "xds-fallback" or "xds-huge" as a direct save promise. Its report
// lines: "ready", "saved PATH", "transfer started", "done ACTION".
class DragSourceWindow {
public:
    DragSourceWindow(const QString& mode, const QString& file, const QRect& frame);

    QString report() const { return dir_.filePath("report"); }
    QStringList lines() const;
    // Waits until a line starts with `prefix`.
    bool waitFor(const QString& prefix) const;
    QPoint centre() const { return frame_.center(); }

private:
    QTemporaryDir dir_;
    QRect frame_;
};

} // namespace kivano::test
