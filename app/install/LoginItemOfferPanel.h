#pragma once

#include "app/widgets/LoginItemPanel.h"

#include <QRect>
#include <functional>
#include <optional>

namespace kivano {

class PillButton;

// Asks once more, later, whether the program should open at login; hangs from the tray icon.
// It only reports the answer; its owner closes it.
class LoginItemOfferPanel : public LoginItemPanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    // `anchor` is the tray icon's geometry on the screen, when the tray tells it.
    LoginItemOfferPanel(const std::optional<QString>& captureKeys, const std::optional<QRect>& anchor,
                        std::function<void(bool accepted)> onAnswer);

    PillButton* acceptButton() const { return accept_; }
    PillButton* declineButton() const { return decline_; }
    const QList<QLabel*>& labels() const { return labels_; }

private:
    void place(const std::optional<QRect>& anchor);

    std::function<void(bool)> onAnswer_;
    PillButton* accept_ = nullptr;
    PillButton* decline_ = nullptr;
    QList<QLabel*> labels_;
};

} // namespace kivano
