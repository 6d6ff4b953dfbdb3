/*
 * Makes the parts of a prompt panel and fits the panel around them. A caller creates labels and a
 * button row with the static helpers, gathers them with stack and hands the column to setContent,
 * which lays it into effect() and resizes the panel. Korean text is reshaped by labelText on its
 * way into a label, while the accessible name keeps the original.
 */
#include "app/widgets/LoginItemPanel.h"

#include "app/services/Theme.h"
#include "app/widgets/PillButton.h"
#include "app/widgets/PromptLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kivano {

namespace {

constexpr char16_t kWordJoiner = 0x2060;

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(32, 32, 34));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Base, QColor(48, 48, 50));
    palette.setColor(QPalette::Button, QColor(48, 48, 50));
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

} // namespace

LoginItemPanel::LoginItemPanel(int width) : HUDPanel(QSize(width, kInitialHeight), false, kCornerRadius)
{
    // The dark look whatever the desktop's.
    setPalette(darkPalette());
}

bool LoginItemPanel::isHangulSyllable(QChar c)
{
    // The block of whole syllables; single Korean letters lie outside it and get no joiner.
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

QString LoginItemPanel::keepHangulWords(const QString& text)
{
    QString result = text;
    // Runs from the end, so an insertion shifts only positions already visited. With three
    // syllables, i = 2 and then i = 1 each insert a joiner, giving five characters.
    for (qsizetype i = result.size() - 1; i > 0; --i) {
        if (isHangulSyllable(result.at(i)) && isHangulSyllable(result.at(i - 1)))
            result.insert(i, QChar(kWordJoiner));
    }
    return result;
}

QString LoginItemPanel::labelText(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), isHangulSyllable))
        return text;
    QString result = text;
    // The break takes the place of the space, so the next line does not start with a blank. A full
    // stop at the very end has no space after it and adds no empty line.
    result.replace(QStringLiteral(". "), QStringLiteral(".\n"));
    return keepHangulWords(result);
}

QLabel* LoginItemPanel::label(const QString& text, qreal size, QFont::Weight weight, qreal alpha, int width)
{
    auto* label = new PromptLabel(labelText(text));
    // Read out as written: the joiners and line breaks are for the eye only.
    label->setAccessibleName(text);
    label->setFont(Theme::systemFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, float(alpha)));
    label->setPalette(palette);
    label->setFixedWidth(width);
    return label;
}

QWidget* LoginItemPanel::stack(const QList<QWidget*>& views, int width)
{
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setSpacing(kSpacing);
    layout->setContentsMargins(kInsets);
    for (QWidget* view : views)
        layout->addWidget(view, 0, Qt::AlignLeft);
    stack->setFixedWidth(width);
    return stack;
}

QWidget* LoginItemPanel::buttonRow(const QList<PillButton*>& buttons)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(kSpacing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    for (PillButton* button : buttons) {
        // A larger minimum set by the caller stays; otherwise a title 60 wide gives a button at
        // least 88 wide.
        button->setMinimumWidth(std::max(button->minimumWidth(), button->titleWidth() + kButtonTitleRoom));
        layout->addWidget(button);
    }
    return row;
}

void LoginItemPanel::setContent(QWidget* stack)
{
    // A widget takes only one layout, so this is for one call per panel.
    auto* layout = new QVBoxLayout(effect());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    // A column from stack() has a fixed width, which is also its minimum, so that width wins over
    // the panel's own. The width must be settled first, since wrapped labels grow taller as they
    // get narrower.
    const int width = stack->minimumWidth() > 0 ? stack->minimumWidth() : this->width();
    const int height = stack->hasHeightForWidth() ? stack->heightForWidth(width) : stack->sizeHint().height();
    resize(width, height);
}

FirstClickCheckbox::FirstClickCheckbox(QWidget* parent) : QCheckBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

FirstClickLink::FirstClickLink(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QFont font = Theme::systemFont(12, QFont::Medium);
    font.setUnderline(true);
    setFont(font);
    setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; text-align: left; }")
                      .arg(Theme::accent().name()));
    setAccessibleDescription(QStringLiteral("link"));
}

} // namespace kivano
