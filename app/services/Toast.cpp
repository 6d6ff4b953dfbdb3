/*
 * Shows short messages in a single panel that is created on first need and then reused. show
 * passes the text to present, which lays out the panel, fades it in and starts the timer; the
 * timeout fades it out, and reaching zero opacity hides it. A keep-out region lives in the panel,
 * so it applies to later toasts until it is changed.
 */
#include "app/services/Toast.h"

#include "app/services/ActiveScreen.h"
#include "app/widgets/HUDPanel.h"
#include "app/services/Symbols.h"
#include "app/services/Theme.h"
#include "core/store/ToastPlacement.h"
#include "platform/windows/OverlayWindow.h"

#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kivano::Toast {

namespace {

constexpr int kHeight = 40;
constexpr int kMaxWidth = 560;
constexpr int kInset = 16;
constexpr int kGap = 8;
constexpr qreal kSymbolPoints = 15;

class ToastPanel : public HUDPanel {
public:
    ToastPanel() : HUDPanel(QSize(240, kHeight), true, 20)
    {
        setObjectName(QStringLiteral("toast"));
        iconView_ = new QLabel(effect());
        iconView_->setObjectName(QStringLiteral("toastSymbol"));
        iconView_->setAlignment(Qt::AlignCenter);
        label_ = new QLabel(effect());
        label_->setObjectName(QStringLiteral("toastText"));
        label_->setFont(Theme::systemFont(13, QFont::DemiBold));
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label_->setPalette(palette);

        fade_ = new QPropertyAnimation(this, "windowOpacity", this);
        // Both fades share one animation, so the opacity tells which one ended: the panel hides
        // only after a fade to zero.
        connect(fade_, &QPropertyAnimation::finished, this, [this] {
            if (windowOpacity() == 0)
                hide();
        });
        hideTimer_ = new QTimer(this);
        hideTimer_->setSingleShot(true);
        hideTimer_->setTimerType(Qt::PreciseTimer);
        connect(hideTimer_, &QTimer::timeout, this, [this] { fadeTo(0, 250); });
    }

    void present(const QString& text, const QString& symbol, double duration)
    {
        const QSize box = Symbols::boxSize(kSymbolPoints);
        iconView_->setPixmap(Symbols::pixmap(symbol, kSymbolPoints, Theme::accent(), devicePixelRatioF()));
        const int natural = int(std::ceil(QFontMetricsF(label_->font()).horizontalAdvance(text)));
        // The 64 covers the two insets, the 18-wide icon and the gap, 58 together, and leaves 6
        // spare. Only the cap therefore shortens text: at 560 the label gets 502, so a text 510
        // wide is elided.
        const int width = std::min(natural + 64, kMaxWidth);
        const int labelX = kInset + box.width() + kGap;
        const int labelWidth = width - kInset - labelX;
        label_->setText(natural <= labelWidth
                            ? text
                            : label_->fontMetrics().elidedText(text, Qt::ElideRight, labelWidth));
        label_->setToolTip(text);
        iconView_->setGeometry(kInset, (kHeight - box.height()) / 2, box.width(), box.height());
        label_->setGeometry(labelX, 0, labelWidth, kHeight);
        place(width);

        hideTimer_->stop();
        // A panel already showing keeps its alpha, so a toast replacing another does not blink.
        if (!isVisible())
            setWindowOpacity(0);
        OverlayWindow::orderFront(this);
        fadeTo(1, 150);
        // Counted from the start of the fade-in, so its 150 ms belong to the duration; a negative
        // duration counts as 0.
        hideTimer_->start(int(std::lround(std::max(0.0, duration) * 1000)));
    }

    // Without an active screen the panel lands at the origin.
    void place(int width)
    {
        QRect frame(0, 0, width, kHeight);
        if (const QScreen* screen = ActiveScreen::shared().screen())
            frame = ToastPlacement::frame(frame.size(), screen->availableGeometry(), keepOut);
        setGeometry(frame);
    }

    std::optional<QRect> keepOut;

private:
    // Starts from the current opacity: a toast arriving while the old one has faded to 0.4 rises
    // from there to 1.
    void fadeTo(qreal opacity, int milliseconds)
    {
        fade_->stop();
        fade_->setDuration(milliseconds);
        fade_->setStartValue(windowOpacity());
        fade_->setEndValue(opacity);
        fade_->start();
    }

    QLabel* iconView_;
    QLabel* label_;
    QPropertyAnimation* fade_;
    QTimer* hideTimer_;
};

// A QPointer turns null when the panel is destroyed, so the next show makes a new one.
QPointer<ToastPanel> instance;

} // namespace

void show(const QString& text, const QString& symbol, double duration)
{
    if (!instance)
        instance = new ToastPanel;
    instance->present(text, symbol, duration);
}

HUDPanel* panel()
{
    return instance;
}

// Creates the panel if needed, still hidden, so a region set before the first toast is kept for
// it.
void setKeepOut(const std::optional<QRect>& region)
{
    if (!instance)
        instance = new ToastPanel;
    instance->keepOut = region;
    if (instance->isVisible())
        instance->place(instance->width());
}

} // namespace kivano::Toast
