#pragma once

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

namespace kivano::test {

// Another client's window (tests/helpers/drop-target) that takes drops and writes down what it
// got, one line each: "ready", "actions N", "action N", "url ...", "text ...", "done".
class DropTarget {
public:
    explicit DropTarget(const QRect& frame);

    QString report() const { return dir_.filePath("report"); }
    QStringList lines() const;
    bool waitFor(const QString& line) const;
    QPoint centre() const { return frame_.center(); }

private:
    QTemporaryDir dir_;
    QRect frame_;
};

} // namespace kivano::test
