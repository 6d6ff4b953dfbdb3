#pragma once

#include "app/history/HistoryCellPainter.h"
#include "app/history/HistoryCellToolbar.h"
#include "core/store/CaptureItem.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

namespace kivano {

class HistoryThumbnails;

// One capture of the history grid: its picture in a rounded box with the "스택" and duration
// badges, a caption (how long ago, and from where) and an info line under it, a toolbar while
// the pointer is over the picture, and a plate behind it when selected. Clicks anywhere but on a
// toolbar button go on to the grid, which owns selection, dragging and menus.
class HistoryCell : public QWidget {
    Q_OBJECT
public:
    // Around the cell's own frame, for the selection plate.
    static constexpr int kMargin = 5;
    static constexpr int kBoxHeight = 136;
    static constexpr int kTextTop = 142;
    // The cell's height in the grid: the text line under the box included.
    static int cellHeight();

    HistoryCell(HistoryThumbnails& thumbnails, const HistoryCellActions& actions, QWidget* parent);

    void configure(const CaptureItem& item);
    // The cell is about to show another capture (or none).
    void prepareForReuse();
    void setHovering(bool hovering);
    void setShowsSelection(bool shows);

    const std::optional<CaptureItem>& shownItem() const { return shownItem_; }
    bool hovering() const { return hovering_; }
    bool showsSelection() const { return showsSelection_; }
    bool showsPicture() const { return !painter_.picture().isNull(); }
    const QImage& picture() const { return painter_.picture(); }
    const QString& caption() const { return caption_; }
    const QString& info() const { return info_; }
    QWidget* toolbar() const { return toolbar_; }
    // The picture's box, in the cell's coordinates.
    QRect boxRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showThumbnail(const CaptureItem& item);
    void updateHover();
    void setPicture(const QImage& image);

    HistoryThumbnails& thumbnails_;
    HistoryCellToolbar* toolbar_;
    HistoryCellPainter painter_;
    std::optional<CaptureItem> shownItem_;
    bool hovering_ = false;
    bool showsSelection_ = false;
    QString caption_;
    QString info_;
};

} // namespace kivano
