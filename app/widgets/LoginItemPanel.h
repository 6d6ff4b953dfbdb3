#pragma once

#include "app/widgets/HUDPanel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QFont>
#include <QLabel>
#include <QList>

namespace kivano {

class PillButton;

// The base of the program's small prompt panels (first run, login-item offer, URL-command
// consent): a dark rounded panel that floats above other windows on every desktop, never takes
// the keyboard and never activates the program, holding a column of wrapped labels, controls and
// a right-aligned row of pill buttons. Every control acts on the first click.
class LoginItemPanel : public HUDPanel {
    Q_OBJECT
public:
    static constexpr int kInitialHeight = 120;
    static constexpr int kCornerRadius = 16;
    static constexpr int kSpacing = 8;
    static constexpr QMargins kInsets{20, 16, 20, 14};
    // Room beside a button's title.
    static constexpr int kButtonTitleRoom = 28;

    explicit LoginItemPanel(int width);

    // A wrapping white label at `alpha`, 2 points between its lines. In a Korean text each
    // sentence starts a new line, and a line breaks only between words.
    static QLabel* label(const QString& text, qreal size, QFont::Weight weight, qreal alpha, int width);
    // The text as the label shows it.
    static QString labelText(const QString& text);
    // A word joiner between adjacent Hangul syllables: Qt would break a line between any two,
    // Korean breaks between words.
    static QString keepHangulWords(const QString& text);
    static bool isHangulSyllable(QChar c);
    // A column of the views at a fixed width, inside the panel's insets, each at its own width
    // from the left; the composer gives the button row the full inner width.
    static QWidget* stack(const QList<QWidget*>& views, int width);
    // The buttons in the given order at the right edge of a row.
    static QWidget* buttonRow(const QList<PillButton*>& buttons);

    // Puts the column into the panel and sizes the panel to it.
    void setContent(QWidget* stack);
};

// A checkbox of a prompt panel: it never takes the focus, so a click toggles it at once even
// while another application has the keyboard.
class FirstClickCheckbox : public QCheckBox {
    Q_OBJECT
public:
    explicit FirstClickCheckbox(QWidget* parent = nullptr);
};

// The underlined accent-coloured text link of a prompt panel; like the panel's other controls it
// never takes the focus and acts on the first click.
class FirstClickLink : public QPushButton {
    Q_OBJECT
public:
    explicit FirstClickLink(const QString& title, QWidget* parent = nullptr);
};

} // namespace kivano
