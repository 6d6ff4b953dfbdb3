#pragma once

#include "app/history/HistoryCell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>

namespace kivano::bench {

// The history cells that have been painted at least once since this was made.
struct PaintedCells : QObject {
    QSet<const QObject*> painted;

    PaintedCells() { qApp->installEventFilter(this); }
    ~PaintedCells() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<HistoryCell*>(watched))
            painted.insert(watched);
        return false;
    }
};

} // namespace kivano::bench
