/*
 * Draws a rounded button whose symbol and title are centred as one group. The style picks the
 * colours and the font in the constructor; the title, symbol, tint, background and opacity can
 * change later, and each change asks for a repaint. preferredSize and paintEvent measure the title
 * and the symbol separately but with the same font, box and gap of 3, so a change to one of these
 * has to be made in both.
 */
#include "app/widgets/OverlayButton.h"

#include "app/services/Symbols.h"
#include "app/services/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kivano {

namespace {

struct StyleLook {
    QColor background;
    QColor title;
    qreal titlePoints;
    QFont::Weight weight;
};

StyleLook lookOf(OverlayButton::Style style)
{
    switch (style) {
    case OverlayButton::Style::pill:
        return {QColor::fromRgbF(0.96f, 0.96f, 0.96f, 0.95f), QColor::fromRgbF(0.08f, 0.08f, 0.08f), 12.5,
                QFont::DemiBold};
    case OverlayButton::Style::circle:
        return {QColor::fromRgbF(0.96f, 0.96f, 0.96f, 0.92f), QColor::fromRgbF(0.08f, 0.08f, 0.08f), 11, QFont::Bold};
    case OverlayButton::Style::footer:
        break;
    }
    // The footer look, kept after the switch so that each path returns a value.
    return {QColor::fromRgbF(1, 1, 1, 0.12f), Qt::white, 11, QFont::DemiBold};
}

const QChar kThinSpace(0x2009);

} // namespace

OverlayButton::OverlayButton(const QString& title, const QString& symbol, Style style, const QString& tooltip,
                             QWidget* parent)
    : QAbstractButton(parent), style_(style)
{
    const StyleLook look = lookOf(style);
    background_ = look.background;
    titleColor_ = look.title;
    titleFont_ = Theme::systemFont(look.titlePoints, look.weight);
    setFont(titleFont_);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tooltip);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Looked up at the time of the click, so an owner can set or replace onClick after
        // construction.
        if (onClick)
            onClick();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { setAlpha(0.65); });
    connect(this, &QAbstractButton::released, this, [this] { setAlpha(1.0); });
    // Has to come after the lines above, because setTitle reads the tooltip and the title colour.
    setTitle(title, symbol);
}

void OverlayButton::setTitle(const QString& title, const QString& symbol)
{
    // A name that Symbols does not know counts as no symbol, so the title then stands alone
    // without the thin space.
    symbol_ = Symbols::exists(symbol) ? symbol : QString();
    setText(!symbol_.isEmpty() && !title.isEmpty() ? kThinSpace + title : title);
    if (!symbol_.isEmpty()) {
        setAccessibleDescription(toolTip().isEmpty() ? title : toolTip());
        if (!tint_)
            tint_ = titleColor_;
    } else {
        setAccessibleDescription({});
    }
    updateGeometry();
    update();
}

qreal OverlayButton::symbolPoints() const
{
    return style_ == Style::circle ? 10.5 : 11;
}

int OverlayButton::symbolWidth() const
{
    // A symbol without a title adds no width, so such a pill is 26 by 26, which paints as a
    // circle.
    if (symbol_.isEmpty() || text().isEmpty())
        return 0;
    return Symbols::boxSize(symbolPoints()).width() + 3;
}

QSize OverlayButton::preferredSize() const
{
    if (style_ == Style::circle)
        return {24, 24};
    // Rounded up so that the size never falls short of the title: 40.2 counts as 41, and a pill
    // without a symbol becomes 67 by 26.
    const int titleWidth = int(std::ceil(QFontMetricsF(titleFont_).horizontalAdvance(text())));
    if (style_ == Style::pill)
        return {symbolWidth() + titleWidth + 26, 26};
    return {symbolWidth() + titleWidth + 16, 20};
}

void OverlayButton::setBackground(const QColor& color)
{
    background_ = color;
    update();
}

void OverlayButton::setAlpha(qreal alpha)
{
    alpha_ = alpha;
    update();
}

void OverlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    // Half the height rounds the ends fully, which turns the 24 by 24 style into a circle.
    const qreal radius = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);

    const QPixmap symbol = symbol_.isEmpty()
        ? QPixmap()
        : Symbols::pixmap(symbol_, symbolPoints(), tint(), devicePixelRatioF());
    const QSize box = Symbols::boxSize(symbolPoints());
    const qreal titleWidth = text().isEmpty() ? 0 : QFontMetricsF(titleFont_).horizontalAdvance(text());
    // The gap counts only beside a title. With a box 12 wide and a title 40 wide in a button of
    // 81, the span is 15, the symbol starts at 13 and the title at 28.
    const qreal symbolSpan = symbol.isNull() ? 0 : box.width() + (text().isEmpty() ? 0 : 3);
    qreal x = (width() - symbolSpan - titleWidth) / 2.0;
    if (!symbol.isNull()) {
        painter.drawPixmap(QPointF(x, (height() - box.height()) / 2.0), symbol);
        x += symbolSpan;
    }
    if (!text().isEmpty()) {
        painter.setFont(titleFont_);
        painter.setPen(titleColor_);
        painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

} // namespace kivano
