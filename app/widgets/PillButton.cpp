/*
 * Paints a flat rounded button whose colours are worked out at each repaint from the primary flag,
 * the pressed state and the palette. The light or dark look comes from the window colour the
 * button inherits, so a button placed in a dark panel follows it without being told.
 */
#include "app/widgets/PillButton.h"

#include "app/services/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace kivano {

namespace {

constexpr qreal kPressedShade = 0.85;
constexpr int kTitleRoom = 28;

QColor shaded(const QColor& color)
{
    return QColor::fromRgbF(float(color.redF() * kPressedShade), float(color.greenF() * kPressedShade),
                            float(color.blueF() * kPressedShade), color.alphaF());
}

// The label colours of the light and dark looks at a given strength.
QColor labelTint(bool dark, float alpha)
{
    return dark ? QColor::fromRgbF(1, 1, 1, alpha) : QColor::fromRgbF(0, 0, 0, alpha);
}

} // namespace

QColor brandAccent(bool dark)
{
    return dark ? QColor::fromRgbF(1.0f, 0.478f, 0.349f) : QColor::fromRgbF(0.945f, 0.388f, 0.263f);
}

PillButton::PillButton(const QString& title, bool primary, QWidget* parent)
    : QAbstractButton(parent), primary_(primary)
{
    setText(title);
    setFont(Theme::systemFont(13, primary ? QFont::DemiBold : QFont::Normal));
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

bool PillButton::isDark() const
{
    // Lightness runs from 0 to 255. The window colour 32, 32, 34 of LoginItemPanel has a lightness
    // of 33 and so counts as dark.
    return palette().color(QPalette::Window).lightness() < 128;
}

int PillButton::titleWidth() const
{
    return QFontMetrics(font()).horizontalAdvance(text());
}

QColor PillButton::background() const
{
    if (primary_)
        return isDown() ? shaded(brandAccent(isDark())) : brandAccent(isDark());
    // A translucent tint, so the panel's own colour shows through; pressing makes it stronger.
    return labelTint(isDark(), isDown() ? 0.25f : 0.10f);
}

QColor PillButton::titleColor() const
{
    return primary_ ? QColor(Qt::white) : labelTint(isDark(), 0.85f);
}

QSize PillButton::sizeHint() const
{
    // A title 50 wide asks for 78 by 32.
    return QSize(titleWidth() + kTitleRoom, kHeight);
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setPen(titleColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace kivano
