#pragma once

#include "core/store/CaptureItem.h"

#include <QToolButton>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace kivano {

// What a cell's hover buttons do, each on a capture's identifier.
struct HistoryCellActions {
    std::function<void(const QUuid&)> restore;
    std::function<void(const QUuid&)> copy;
    std::function<void(const QUuid&)> edit;
    std::function<void(const QUuid&)> pin;
    std::function<void(const QUuid&)> quickLook;
    std::function<void(const QUuid&)> trash;
};

// A rounded button of a cell's hover toolbar: a symbol, and a title when there is room.
class ToolbarButton : public QToolButton {
    Q_OBJECT
public:
    ToolbarButton(const QString& symbol, const QString& title, const QString& help, std::function<void()> handler,
                  QWidget* parent);
    const QString& fullTitle() const { return fullTitle_; }
    bool showsTitle() const { return showsTitle_; }
    void setShowsTitle(bool shows);

private:
    QString fullTitle_;
    bool showsTitle_ = true;
};

// The buttons a history cell shows over its picture while the pointer is there, for the kind
// of capture it shows. They are made only when the toolbar is about to show.
class HistoryCellToolbar : public QWidget {
    Q_OBJECT
public:
    HistoryCellToolbar(const HistoryCellActions& actions, QWidget* parent);

    // The capture the buttons act on; they are made again before the toolbar next shows.
    void setItem(const CaptureItem& item);
    void rebuildIfNeeded();
    // Centred at the foot of `box`, the title and then the spacing given up while it is too wide.
    void fitInto(const QRect& box);

private:
    HistoryCellActions actions_;
    QHBoxLayout* layout_;
    ToolbarButton* titledButton_ = nullptr;
    std::optional<CaptureItem> item_;
    bool isCurrent_ = false;
};

} // namespace kivano
