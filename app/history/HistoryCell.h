#pragma once

#include "core/store/CaptureItem.h"

#include <QImage>
#include <QPixmap>
#include <QStaticText>
#include <QToolButton>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace kivano {

class HistoryThumbnails;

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
    void rebuildToolbarIfNeeded();

    const std::optional<CaptureItem>& shownItem() const { return shownItem_; }
    bool hovering() const { return hovering_; }
    bool showsSelection() const { return showsSelection_; }
    bool showsPicture() const { return !image_.isNull(); }
    const QImage& picture() const { return image_; }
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
    // What the box looks like around the picture; a paint draws it from pixmaps made once per look.
    struct Chrome {
        QSize size;
        qreal ratio = 0;
        bool selected = false;
        bool onStack = false;
        QRgb plate = 0;
        QRgb border = 0;
        friend bool operator==(const Chrome&, const Chrome&) = default;
    };

    void showThumbnail(const CaptureItem& item);
    void updateHover();
    void fitToolbar();
    void setPicture(const QImage& image);
    void layOutTexts();
    Chrome currentChrome() const;
    QPixmap chromeLayer(const Chrome& chrome, bool over) const;
    const QPixmap& drawnPicture(QRect& target);
    QRect badgeRect(QSize size, bool topRight) const;
    void paintScrim(QPainter& painter) const;

    HistoryThumbnails& thumbnails_;
    HistoryCellActions actions_;
    QWidget* toolbar_;
    QHBoxLayout* toolbarLayout_;
    ToolbarButton* titledButton_ = nullptr;
    std::optional<CaptureItem> shownItem_;
    std::optional<CaptureItem> toolbarItem_;
    bool toolbarIsCurrent_ = false;
    bool hovering_ = false;
    bool showsSelection_ = false;
    QImage image_;
    // The picture at the size it is drawn, made once per picture and size, so that scrolling
    // only copies pixels.
    QPixmap drawn_;
    QString caption_;
    QString info_;
    QString badge_;
    // Laid out when the texts or the width change, never while painting.
    QStaticText captionText_;
    QStaticText infoText_;
    int infoWidth_ = 0;
    QPixmap badgePixmap_;
    Chrome chrome_;
    QPixmap under_; // the selection plate and the box's fill
    QPixmap over_;  // the box's border and the "스택" badge
};

} // namespace kivano
