#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kivano {

// The push button of the prompt panels: a rounded pill, primary (filled with the brand accent,
// for the action the panel recommends) or secondary (a quiet grey). It never takes the focus, so
// the first click in a panel that is not focused acts at once.
class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr qreal kCornerRadius = 8;
    static constexpr qreal kDisabledOpacity = 0.6;

    PillButton(const QString& title, bool primary, QWidget* parent = nullptr);

    bool isPrimary() const { return primary_; }
    // The title's width in its font.
    int titleWidth() const;
    // The fill of the moment: style, pressed state and the light or dark look of the palette.
    QColor background() const;
    QColor titleColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isDark() const;

    const bool primary_;
};

// The brand accent of the prompt panels: a warmer orange than the program's accent, lighter in
// the dark look.
QColor brandAccent(bool dark);

} // namespace kivano
