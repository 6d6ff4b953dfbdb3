/*
 * Builds and places the row of buttons shown over a capture's picture. setItem() only stores the
 * capture and marks the row stale; rebuildIfNeeded() then makes the buttons for its kind, and
 * fitInto() measures and places them, so the calls belong in that order. Each button holds the
 * capture's id and a copy of its action, and needs nothing from the toolbar when clicked.
 */
#include "app/history/HistoryCellToolbar.h"

#include "app/services/Symbols.h"

#include <QHBoxLayout>
#include <cmath>

namespace kivano {

namespace {

constexpr int kButtonHeight = 24;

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

// The full title is kept, so it can return when there is room again. A button without a title
// shows only its symbol whatever is asked.
void ToolbarButton::setShowsTitle(bool shows)
{
    showsTitle_ = shows;
    // A thin space keeps the title off the symbol.
    setText(shows && !fullTitle_.isEmpty() ? QStringLiteral("\u2009") + fullTitle_ : QString());
    setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

HistoryCellToolbar::HistoryCellToolbar(const HistoryCellActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions), layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
}

// The old buttons stay until the next rebuild. Even the same capture makes them stale, since its
// stack state may have changed.
void HistoryCellToolbar::setItem(const CaptureItem& item)
{
    item_ = item;
    isCurrent_ = false;
}

void HistoryCellToolbar::rebuildIfNeeded()
{
    if (isCurrent_ || !item_)
        return;
    isCurrent_ = true;
    // takeAt() hands over the layout item but not its widget, so both are deleted.
    while (QLayoutItem* child = layout_->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    titledButton_ = nullptr;
    const CaptureItem& item = *item_;
    const QUuid id = item.id;
    const auto add = [this, id](const char* symbol, const QString& title, const QString& help,
                                const std::function<void(const QUuid&)>& action) {
        // Calling an empty std::function throws; with this check, a button whose action is unset
        // does nothing.
        auto* button = new ToolbarButton(QString::fromLatin1(symbol), title, help, [action, id] {
            if (action)
                action(id);
        }, this);
        layout_->addWidget(button);
        // Shown now, not on the layout's later call, so the toolbar is sized with it.
        button->show();
        return button;
    };
    // A capture already on the stack gets no such button, and titledButton_ stays null for
    // fitInto().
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

void HistoryCellToolbar::fitInto(const QRect& box)
{
    const int available = box.width() - 8;
    // Each fit starts from the roomiest form, so a box that grew gets its title and spacing back.
    // In a box 160 wide, 152 are available: five buttons of 26 need 154 at a spacing of 6, and 146
    // at 4.
    layout_->setSpacing(6);
    if (titledButton_)
        titledButton_->setShowsTitle(true);
    if (sizeHint().width() > available && titledButton_)
        titledButton_->setShowsTitle(false);
    if (sizeHint().width() > available)
        layout_->setSpacing(4);
    // Still too wide, it stays centred and the box's edges cut its ends.
    const QSize size = sizeHint();
    // A box whose foot is at 141 puts a row 24 high at 141 - 8 - 24 = 109.
    setGeometry(box.x() + int(std::lround((box.width() - size.width()) / 2.0)), box.bottom() + 1 - 8 - size.height(),
                size.width(), size.height());
}

} // namespace kivano
