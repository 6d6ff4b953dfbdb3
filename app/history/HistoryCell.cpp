#include "app/history/HistoryCell.h"

#include "app/history/HistoryThumbnails.h"
#include "app/services/LocalizationTable.h"
#include "app/services/Symbols.h"
#include "app/services/Theme.h"
#include "core/history/HistoryCellText.h"

#include <QCache>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <cmath>

namespace kivano {

namespace {

constexpr int kButtonHeight = 24;

const QFont& captionFont()
{
    static const QFont font = Theme::systemFont(12, QFont::Normal);
    return font;
}

const QFont& badgeFont()
{
    static const QFont font = Theme::systemFont(11, QFont::Bold);
    return font;
}

constexpr qreal kCornerRadius = 10;

QPixmap transparentPixmap(QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A pill with white bold text, drawn at the device's resolution.
QPixmap badgePixmap(const QString& text, const QColor& fill, qreal ratio)
{
    const QFontMetrics metrics(badgeFont());
    const QSize size(metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
    QPixmap pixmap = transparentPixmap(size, ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(QPointF(), size), size.height() / 2.0, size.height() / 2.0);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(QRect(QPoint(), size), Qt::AlignCenter, text);
    return pixmap;
}

// A caption-font text laid out once: neighbouring cells mostly share their captions ("3분 전 ·
// Terminal") and size lines, so a cell scrolling in seldom shapes any text.
QStaticText laidOut(const QString& text)
{
    static QCache<QString, QStaticText> made(1024);
    if (const QStaticText* found = made.object(text))
        return *found;
    auto* layout = new QStaticText(text);
    layout->setTextFormat(Qt::PlainText);
    layout->prepare(QTransform(), captionFont());
    const QStaticText result = *layout;
    made.insert(text, layout);
    return result;
}

HistoryCellText::Words cellWords()
{
    return {HistoryCell::tr("텍스트"), HistoryCell::tr("링크"), HistoryCell::tr("스택")};
}

RelativeDate::Language shownLanguage()
{
    return LocalizationTable::shown() == QLatin1String("en") ? RelativeDate::Language::english
                                                               : RelativeDate::Language::korean;
}

bool sameRevision(const CaptureItem& a, const CaptureItem& b)
{
    return a.id == b.id && a.revision == b.revision;
}

} // namespace

ToolbarButton::ToolbarButton(const QString& symbol, const QString& title, const QString& help,
                             std::function<void()> handler, QWidget* parent)
    : QToolButton(parent), fullTitle_(title)
{
    setIcon(QIcon(Symbols::pixmap(symbol, 11.5, Qt::white, devicePixelRatioF())));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setAccessibleName(help);
    setFixedHeight(kButtonHeight);
    setMinimumWidth(26);
    setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(255,255,255,24); border: 1px solid "
                                 "rgba(255,255,255,56); border-radius: 7px; padding: 0 7px; font-weight: 600; }"
                                 "QToolButton:pressed { background: rgba(255,255,255,66); }"));
    setShowsTitle(!title.isEmpty());
    connect(this, &QToolButton::clicked, this, [handler = std::move(handler)] { handler(); });
}

void ToolbarButton::setShowsTitle(bool shows)
{
    showsTitle_ = shows;
    // A thin space keeps the title off the symbol.
    setText(shows && !fullTitle_.isEmpty() ? QStringLiteral("\u2009") + fullTitle_ : QString());
    setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

int HistoryCell::cellHeight()
{
    return int(std::ceil(QFontMetricsF(captionFont()).lineSpacing())) + kTextTop;
}

HistoryCell::HistoryCell(HistoryThumbnails& thumbnails, const HistoryCellActions& actions, QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails), actions_(actions), toolbar_(new QWidget(this)),
      toolbarLayout_(new QHBoxLayout(toolbar_))
{
    setMouseTracking(true);
    toolbarLayout_->setContentsMargins(0, 0, 0, 0);
    toolbarLayout_->setSpacing(6);
    toolbar_->hide();
}

QRect HistoryCell::boxRect() const
{
    return QRect(kMargin, kMargin, width() - 2 * kMargin, kBoxHeight);
}

void HistoryCell::configure(const CaptureItem& item)
{
    showThumbnail(item);
    badge_ = item.isMedia() ? HistoryCellText::durationBadge(item) : QString();
    toolbarItem_ = item;
    toolbarIsCurrent_ = false;
    // Universal time: the local one would have the C library look at the time zone file again.
    const Date now = Date::fromDateTime(QDateTime::currentDateTimeUtc());
    caption_ = HistoryCellText::caption(item, now, shownLanguage());
    info_ = HistoryCellText::info(item, QLocale(), cellWords());
    setAccessibleName(HistoryCellText::accessibilityLabel(caption_, info_, item.isOnStack, cellWords()));
    badgePixmap_ = badge_.isEmpty() ? QPixmap() : badgePixmap(badge_, QColor(0, 0, 0, 153), devicePixelRatioF());
    layOutTexts();
    updateHover();
    update();
}

void HistoryCell::showThumbnail(const CaptureItem& item)
{
    const std::optional<CaptureItem> previous = shownItem_;
    shownItem_ = item;
    if (auto picture = thumbnails_.cached(item)) {
        setPicture(*picture);
        return;
    }
    QPointer<HistoryCell> self(this);
    thumbnails_.load(item, ThumbnailRequests::high, [self, item](const QImage& image) {
        // A late picture for another capture, or for an older revision, stays out of the cell.
        if (!self || !self->shownItem_ || !sameRevision(*self->shownItem_, item))
            return;
        self->setPicture(image);
    });
    // The same capture refreshed (after an edit, say) keeps its old picture until the new one comes.
    if (!previous || previous->id != item.id)
        setPicture(QImage());
}

void HistoryCell::setPicture(const QImage& image)
{
    image_ = image;
    drawn_ = QPixmap();
    update();
}

void HistoryCell::prepareForReuse()
{
    if (shownItem_)
        thumbnails_.deprioritize(*shownItem_);
    shownItem_.reset();
    setPicture(QImage());
    if (hovering_) {
        hovering_ = false;
        updateHover();
    }
    setShowsSelection(false);
}

void HistoryCell::setHovering(bool hovering)
{
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    updateHover();
}

void HistoryCell::setShowsSelection(bool shows)
{
    if (shows == showsSelection_)
        return;
    showsSelection_ = shows;
    update();
}

void HistoryCell::updateHover()
{
    if (hovering_)
        rebuildToolbarIfNeeded();
    toolbar_->setVisible(hovering_);
    if (hovering_)
        fitToolbar();
    update();
}

void HistoryCell::rebuildToolbarIfNeeded()
{
    if (toolbarIsCurrent_ || !toolbarItem_)
        return;
    toolbarIsCurrent_ = true;
    while (QLayoutItem* child = toolbarLayout_->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    titledButton_ = nullptr;
    const CaptureItem& item = *toolbarItem_;
    const QUuid id = item.id;
    const auto add = [this, id](const char* symbol, const QString& title, const QString& help,
                                const std::function<void(const QUuid&)>& action) {
        auto* button = new ToolbarButton(QString::fromLatin1(symbol), title, help, [action, id] {
            if (action)
                action(id);
        }, toolbar_);
        toolbarLayout_->addWidget(button);
        // Shown now, not on the layout's later call, so the toolbar is sized with it.
        button->show();
        return button;
    };
    if (!item.isOnStack)
        titledButton_ = add("arrow.uturn.backward", tr("스택으로"), tr("스택으로"), actions_.restore);
    add("doc.on.doc", {}, tr("복사"), actions_.copy);
    switch (item.kind()) {
    case CaptureItem::Kind::image:
        add("pencil", {}, tr("편집"), actions_.edit);
        add("pin", {}, tr("화면에 고정"), actions_.pin);
        break;
    case CaptureItem::Kind::video:
    case CaptureItem::Kind::gif:
        add("play.fill", {}, tr("재생"), actions_.quickLook);
        add("scissors", {}, tr("다듬기"), actions_.edit);
        break;
    case CaptureItem::Kind::text:
    case CaptureItem::Kind::link:
        add("eye", {}, tr("훑어보기"), actions_.quickLook);
        break;
    }
    add("trash", {}, tr("휴지통으로 이동"), actions_.trash);
}

void HistoryCell::fitToolbar()
{
    const int available = boxRect().width() - 8;
    toolbarLayout_->setSpacing(6);
    if (titledButton_)
        titledButton_->setShowsTitle(true);
    if (toolbar_->sizeHint().width() > available && titledButton_)
        titledButton_->setShowsTitle(false);
    if (toolbar_->sizeHint().width() > available)
        toolbarLayout_->setSpacing(4);
    // Still too wide, it stays centred and the box's edges cut its ends.
    const QSize size = toolbar_->sizeHint();
    const QRect box = boxRect();
    toolbar_->setGeometry(box.x() + int(std::lround((box.width() - size.width()) / 2.0)),
                          box.bottom() + 1 - 8 - size.height(), size.width(), size.height());
}

void HistoryCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutTexts();
    if (hovering_)
        fitToolbar();
}

void HistoryCell::layOutTexts()
{
    infoText_ = laidOut(info_);
    infoWidth_ = int(std::ceil(infoText_.size().width()));
    const int captionWidth = std::max(width() - 2 * kMargin - infoWidth_ - 8, 0);
    captionText_ = laidOut(caption_);
    if (captionText_.size().width() > captionWidth)
        captionText_ = laidOut(QFontMetrics(captionFont()).elidedText(caption_, Qt::ElideRight, captionWidth));
}

void HistoryCell::mouseMoveEvent(QMouseEvent* event)
{
    setHovering(boxRect().contains(event->position().toPoint()));
    event->ignore(); // the grid follows the press for dragging
}

void HistoryCell::enterEvent(QEnterEvent* event)
{
    setHovering(boxRect().contains(event->position().toPoint()));
}

void HistoryCell::leaveEvent(QEvent*)
{
    setHovering(false);
}

QRect HistoryCell::badgeRect(QSize size, bool topRight) const
{
    const QRect box = boxRect();
    const QPoint origin = topRight ? QPoint(box.right() + 1 - 7 - size.width(), box.top() + 7)
                                   : QPoint(box.left() + 7, box.bottom() + 1 - 7 - size.height());
    return QRect(origin, size);
}

HistoryCell::Chrome HistoryCell::currentChrome() const
{
    Chrome chrome;
    chrome.size = size();
    chrome.ratio = devicePixelRatioF();
    chrome.selected = showsSelection_;
    chrome.onStack = shownItem_ && shownItem_->isOnStack;
    if (showsSelection_) {
        const bool key = window() && window()->isActiveWindow();
        chrome.plate = palette().color(key ? QPalette::Active : QPalette::Inactive, QPalette::Highlight).rgba();
    }
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.12f);
    chrome.border = border.rgba();
    return chrome;
}

// One of the two layers around the picture, shared by every cell of the same look.
QPixmap HistoryCell::chromeLayer(const Chrome& chrome, bool over) const
{
    const QString key = QStringLiteral("kivano-history-cell-%1-%2x%3@%4-%5-%6-%7-%8")
                            .arg(over ? QLatin1String("over") : QLatin1String("under"))
                            .arg(chrome.size.width())
                            .arg(chrome.size.height())
                            .arg(chrome.ratio)
                            .arg(int(chrome.selected) * 2 + int(chrome.onStack))
                            .arg(chrome.plate, 8, 16, QLatin1Char('0'))
                            .arg(chrome.border, 8, 16, QLatin1Char('0'))
                            .arg(LocalizationTable::shown());
    QPixmap layer;
    if (QPixmapCache::find(key, &layer))
        return layer;
    layer = transparentPixmap(chrome.size, chrome.ratio);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect();
    if (!over) {
        if (chrome.selected) {
            const QColor base = QColor::fromRgba(chrome.plate);
            QColor fill = base;
            fill.setAlphaF(0.28f);
            painter.setPen(QPen(base, 2));
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(QPoint(), chrome.size).adjusted(1, 1, -1, -1), 13, 13);
        }
        QPainterPath clip;
        clip.addRoundedRect(box, kCornerRadius, kCornerRadius);
        painter.fillPath(clip, QColor(31, 31, 31));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(chrome.onStack ? QPen(Theme::accent(), 2) : QPen(QColor::fromRgba(chrome.border), 1));
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        if (chrome.onStack) {
            const QPixmap badge = badgePixmap(tr("스택"), Theme::accent(), chrome.ratio);
            painter.drawPixmap(badgeRect(badge.deviceIndependentSize().toSize(), true).topLeft(), badge);
        }
    }
    painter.end();
    QPixmapCache::insert(key, layer);
    return layer;
}

// The picture fitted inside the box, scaled once for its size and the screen's resolution.
const QPixmap& HistoryCell::drawnPicture(QRect& target)
{
    const QRect inside = boxRect().adjusted(4, 4, -4, -4);
    const QSize fitted = image_.size().scaled(inside.size(), Qt::KeepAspectRatio);
    const qreal ratio = devicePixelRatioF();
    if (drawn_.isNull() || drawn_.deviceIndependentSize().toSize() != fitted || drawn_.devicePixelRatio() != ratio) {
        drawn_ = QPixmap::fromImage(image_.scaled(fitted * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        drawn_.setDevicePixelRatio(ratio);
    }
    target = QRect(QPoint(), fitted);
    target.moveCenter(inside.center());
    return drawn_;
}

void HistoryCell::paintScrim(QPainter& painter) const
{
    const QRect box = boxRect();
    const int scrimHeight = toolbar_->sizeHint().height() + 24;
    const QRect scrim(box.left(), box.bottom() + 1 - scrimHeight, box.width(), scrimHeight);
    QLinearGradient gradient(scrim.topLeft(), scrim.bottomLeft());
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, 153));
    QPainterPath clip;
    clip.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(clip);
    painter.fillRect(scrim, gradient);
    painter.restore();
}

void HistoryCell::paintEvent(QPaintEvent*)
{
    // Only pixmaps and laid-out text: the shapes are drawn once per look, not per paint.
    const Chrome chrome = currentChrome();
    if (chrome != chrome_ || under_.isNull()) {
        chrome_ = chrome;
        under_ = chromeLayer(chrome, false);
        over_ = chromeLayer(chrome, true);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, under_);
    // Inset from the box by more than its corners reach, the picture needs no clipping.
    if (!image_.isNull()) {
        QRect target;
        const QPixmap& picture = drawnPicture(target);
        painter.drawPixmap(target.topLeft(), picture);
    }
    if (hovering_)
        paintScrim(painter);
    painter.drawPixmap(0, 0, over_);
    if (!badgePixmap_.isNull() && !hovering_)
        painter.drawPixmap(badgeRect(badgePixmap_.deviceIndependentSize().toSize(), false).topLeft(), badgePixmap_);

    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55f);
    painter.setPen(secondary);
    painter.setFont(captionFont());
    const int top = kTextTop + kMargin;
    painter.drawStaticText(width() - kMargin - infoWidth_, top, infoText_);
    painter.drawStaticText(kMargin, top, captionText_);
}

} // namespace kivano
