/*
 * Builds the later question about opening at login and places it on the screen. The constructor
 * makes the labels and the two buttons first, then place() gives the tray anchor, the screens and
 * the panel's size to OfferPlacement. A click passes true or false to the owner's callback and
 * leaves the panel open.
 */
#include "app/install/LoginItemOfferPanel.h"

#include "app/widgets/PillButton.h"
#include "core/install/OfferPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace kivano {

LoginItemOfferPanel::LoginItemOfferPanel(const std::optional<QString>& captureKeys, const std::optional<QRect>& anchor,
                                         std::function<void(bool)> onAnswer)
    : LoginItemPanel(kWidth), onAnswer_(std::move(onAnswer))
{
    const QString body =
        captureKeys ? tr("Kivano을 직접 여는 일이 반복되고 있습니다. 로그인할 때 열어 두면 재부팅한 뒤에도 바로 캡처 단축키(%1)가 됩니다.")
                          .arg(*captureKeys)
                    : tr("Kivano을 직접 여는 일이 반복되고 있습니다. 로그인할 때 열어 두면 재부팅한 뒤에도 바로 캡처할 수 있습니다.");
    labels_ = {label(tr("로그인할 때 Kivano을 열까요?"), 13, QFont::DemiBold, 1.0, 320),
               label(body, 12, QFont::Normal, 0.75, 320)};
    accept_ = new PillButton(tr("로그인할 때 열기"), true);
    decline_ = new PillButton(tr("괜찮습니다"), false);
    // The callback is called without a check, so the owner has to pass a callable one.
    connect(accept_, &PillButton::clicked, this, [this] { onAnswer_(true); });
    connect(decline_, &PillButton::clicked, this, [this] { onAnswer_(false); });
    QWidget* buttons = buttonRow({decline_, accept_});
    buttons->setFixedWidth(kWidth - kInsets.left() - kInsets.right());
    QList<QWidget*> views(labels_.cbegin(), labels_.cend());
    views << buttons;
    setContent(stack(views, kWidth));
    setAccessibleName(labels_.first()->accessibleName());
    // Comes after setContent() because place() reads size().
    place(anchor);
}

void LoginItemOfferPanel::place(const std::optional<QRect>& anchor)
{
    QList<OfferPlacement::Screen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    std::optional<OfferPlacement::Screen> fallback;
    // Without a primary screen the fallback stays empty.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        fallback = OfferPlacement::Screen{primary->geometry(), primary->availableGeometry()};
    // When OfferPlacement finds no origin, the panel is not moved.
    if (const auto origin = OfferPlacement::origin(anchor, screens, fallback, size()))
        move(*origin);
}

} // namespace kivano
