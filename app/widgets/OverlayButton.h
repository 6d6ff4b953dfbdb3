#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

namespace kivano {

// The capsule or round button that floats over cards, pins, the stack footer and the recording
// panels: a symbol of our icon set and a short title on a light or faint background. It never
// takes focus, so the first click acts even while another program is in front.
class OverlayButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { pill, circle, footer };

    OverlayButton(const QString& title, const QString& symbol, Style style, const QString& tooltip = {},
                  QWidget* parent = nullptr);

    // Called on each click.
    std::function<void()> onClick;

    Style style() const { return style_; }
    // Sets the title and the symbol (empty: none); with both, a thin space parts them.
    void setTitle(const QString& title, const QString& symbol = {});
    bool hasSymbol() const { return !symbol_.isEmpty(); }
    // The symbol's colour; the title colour unless the owner set one first.
    void setTint(const QColor& tint) { tint_ = tint; update(); }
    QColor tint() const { return tint_.value_or(titleColor_); }

    // The natural size callers use to size and place the button.
    QSize preferredSize() const;
    QSize sizeHint() const override { return preferredSize(); }

    QColor background() const { return background_; }
    // 0.65 while pressed; chips dim a disabled state.
    qreal alpha() const { return alpha_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void setBackground(const QColor& color);
    void setAlpha(qreal alpha);

private:
    qreal symbolPoints() const;
    int symbolWidth() const;

    Style style_;
    QFont titleFont_;
    QColor titleColor_;
    QColor background_;
    std::optional<QColor> tint_;
    QString symbol_;
    qreal alpha_ = 1.0;
};

} // namespace kivano
