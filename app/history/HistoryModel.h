#pragma once

#include "core/store/CaptureItem.h"
#include "core/history/HistoryFilter.h"

#include <QList>
#include <QObject>

namespace kivano {

class CaptureStore;
class NotificationCenter;

// The history's list: every record of the store, newest first, read again on every store change,
// and the filter the window shows it through.
class HistoryModel : public QObject {
    Q_OBJECT
public:
    HistoryModel(CaptureStore& store, NotificationCenter& notifications, QObject* parent = nullptr);

    const QList<CaptureItem>& items() const { return items_; }
    HistoryFilter filter() const { return filter_; }
    void setFilter(HistoryFilter filter);
    QList<CaptureItem> filtered() const { return HistoryFilters::apply(filter_, items_); }

signals:
    void changed();

private:
    void reload();

    CaptureStore& store_;
    QList<CaptureItem> items_;
    HistoryFilter filter_ = HistoryFilter::all;
};

} // namespace kivano
