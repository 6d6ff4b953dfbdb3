/*
 * Supplies the building blocks of the settings pages: notes, pickers, form groups and the page
 * that ties them to the model. A page stores a reader for each bound control and runs them all
 * when the model emits changed. Programmatic updates must not look like user input, so readers run
 * with the bound widget's signals blocked.
 */
#include "app/settings/SettingsForm.h"

#include "app/settings/SettingsModel.h"

#include "app/services/Settings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kivano {

Footnote::Footnote(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // The policy first: word wrap marks it height-for-width, which a later policy would drop,
    // leaving the form to squeeze a long note into one line.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setForegroundRole(QPalette::PlaceholderText);
}

QHBoxLayout* rowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

SettingsPicker::SettingsPicker(QWidget* parent)
    : QComboBox(parent)
{
    // A combo box takes focus from the wheel by default, which would defeat the check in
    // wheelEvent. StrongFocus leaves focus to Tab and clicks.
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void SettingsPicker::setChoices(const QList<QPair<QString, int>>& choices, int current)
{
    // Clearing and refilling move the current index several times, and listeners should hear none
    // of it.
    const QSignalBlocker blocker(this);
    clear();
    for (const auto& [title, value] : choices)
        addItem(title, value);
    // findData returns -1 for a value that is not listed, which leaves the picker with no
    // selection.
    setCurrentIndex(findData(current));
}

void SettingsPicker::wheelEvent(QWheelEvent* event)
{
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

SettingsBlock::SettingsBlock(const QString& heading, QWidget* parent)
    : QGroupBox(heading, parent)
    , form_(new QFormLayout(this))
{
    form_->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
}

void SettingsBlock::addRow(const QString& label, QWidget* field)
{
    // The form makes the label the field's buddy, which would read an "&" as a mnemonic.
    form_->addRow(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), field);
}

void SettingsBlock::addRow(QWidget* field)
{
    form_->addRow(field);
}

void SettingsBlock::addFootnote(const QString& text)
{
    form_->addRow(new Footnote(text, this));
}

SegmentedPicker::SegmentedPicker(const QList<QPair<QString, int>>& choices, QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
{
    auto* layout = rowLayout(this);
    layout->setSpacing(0);
    for (const auto& [title, value] : choices) {
        auto* button = new QPushButton(title, this);
        button->setCheckable(true);
        // The value doubles as the button's id. It must not be -1, which QButtonGroup takes as a
        // request to assign an id itself.
        group_->addButton(button, value);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    // idClicked comes from clicks and not from setChecked, so setCurrentValue does not emit
    // chosen.
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

void SegmentedPicker::setCurrentValue(int value)
{
    // The group is exclusive, so checking one button releases the other. An unknown value finds no
    // button and changes nothing.
    if (QAbstractButton* button = group_->button(value))
        button->setChecked(true);
}

std::optional<int> SegmentedPicker::currentValue() const
{
    return group_->checkedButton() ? std::optional(group_->checkedId()) : std::nullopt;
}

SettingsPage::SettingsPage(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    auto* layout = new QVBoxLayout(this);
    // This stretch stays the last item and pushes the blocks to the top; addWidget relies on it
    // being there.
    layout->addStretch(1);
    connect(&model_, &SettingsModel::changed, this, &SettingsPage::refresh);
}

void SettingsPage::refresh()
{
    for (const auto& [widget, read] : readers_) {
        const QSignalBlocker blocker(widget);
        read();
    }
}

// The reader runs before it is stored, so the control is right from the start. The widget is kept
// as a plain pointer and must live as long as the page can refresh.
void SettingsPage::bind(QWidget* widget, std::function<void()> read)
{
    const QSignalBlocker blocker(widget);
    read();
    readers_.append({widget, std::move(read)});
}

QCheckBox* SettingsPage::addToggle(SettingsBlock* block, const QString& text, bool (Settings::*get)() const,
                                   void (Settings::*set)(bool))
{
    auto* toggle = new QCheckBox(text, block);
    block->addRow(toggle);
    // The getter and setter are member pointers applied to the model's settings at call time, so
    // one method serves any boolean setting.
    bind(toggle, [this, toggle, get] { toggle->setChecked((model_.settings().*get)()); });
    connect(toggle, &QCheckBox::toggled, this, [this, set](bool on) { (model_.settings().*set)(on); });
    return toggle;
}

SettingsBlock* SettingsPage::addBlock(const QString& heading)
{
    auto* block = new SettingsBlock(heading, this);
    addWidget(block);
    return block;
}

void SettingsPage::addWidget(QWidget* widget)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Inserts just before the trailing stretch: with the stretch alone the count is 1 and the
    // index 0, and the next widget goes to index 1.
    layout->insertWidget(layout->count() - 1, widget);
}

} // namespace kivano
