#pragma once

#include "app/install/InstallMover.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QVariantAnimation>

namespace kivano {

class PillButton;
class ReducedMotion;

// The picture at the top of the install question: the program's icon, three pulsing dots and
// the Applications folder, with an old → new version badge for a replacement. Confirming flies
// the icon into the folder. Nothing moves while the desktop asks for reduced motion.
class JourneyView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{344, 96};
    static constexpr int kIconSize = 84;

    JourneyView(const std::optional<std::pair<QString, QString>>& versions, const ReducedMotion& motion,
                QWidget* parent = nullptr);

    QString badgeText() const { return badge_; }
    void startIdle();
    // Plays the move and calls `done` once the folder has taken the icon.
    void playMove(std::function<void()> done);
    bool isMoving() const { return moving_; }
    bool isAnimating() const;

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void motionChanged();

    const ReducedMotion& motion_;
    bool idling_ = false;
    QString badge_;
    QVariantAnimation idle_;
    QVariantAnimation move_;
    bool moving_ = false;
};

// The install question: a frameless modal dialog above other windows with the journey picture,
// title, message, an optional "다시 묻지 않기" box and two pill buttons (Return confirms, Escape
// cancels).
class InstallPromptPanel : public QDialog {
    Q_OBJECT
public:
    struct Answer {
        bool accepted = false;
        bool dontAsk = false;
    };

    static constexpr int kWidth = 400;
    static constexpr int kTextWidth = 320;

    InstallPromptPanel(const InstallMover::Prompt& prompt, const ReducedMotion& motion, QWidget* parent = nullptr);

    // Shows the question modally on the screen under the pointer.
    static Answer run(const InstallMover::Prompt& prompt);
    Answer answer() const;

    // A word joiner wherever Qt could break a word of the text: between a Latin letter or digit
    // and the Korean syllable behind it, and between two syllables.
    static QString unbreakable(const QString& text);

    JourneyView* journey() const { return journey_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QCheckBox* dontAskBox() const { return dontAsk_; }
    PillButton* cancelButton() const { return cancel_; }
    PillButton* confirmButton() const { return confirm_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void confirmed();

    InstallMover::Prompt prompt_;
    JourneyView* journey_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QCheckBox* dontAsk_ = nullptr;
    PillButton* cancel_ = nullptr;
    PillButton* confirm_ = nullptr;
};

} // namespace kivano
