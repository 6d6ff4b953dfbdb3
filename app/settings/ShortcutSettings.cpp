/*
 * Builds the shortcuts page: the number-key preset as radio buttons, a row for each listed action
 * and a button that puts all keys back. The widgets keep no settings of their own. A click goes to
 * the settings, the model or the recorder, and what is shown is read back by the functions given
 * to bind(), which for a row is its refresh(). A row does not handle the recorded key; it only
 * shows that its action is listening, along with the failures, conflicts and notes the model
 * reports.
 */
#include "app/settings/ShortcutSettings.h"

#include "app/services/Settings.h"
#include "app/services/Symbols.h"
#include "app/settings/SettingsModel.h"
#include "core/shell/HotkeyKeySequence.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivano {

namespace {

constexpr int kKeyButtonMinimumWidth = 110;
const QColor kWarningOrange(0xFF, 0x95, 0x00);

QPixmap symbol(const QString& name, const QColor& tint, const QWidget* widget)
{
    // The widget lends only its pixel ratio, so that the symbol is drawn at the resolution the
    // widget is shown in.
    return Symbols::pixmap(name, 12, tint, widget->devicePixelRatioF());
}

QLabel* warningSymbol(const QString& help, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbol(QStringLiteral("exclamationmark.triangle.fill"), kWarningOrange, parent));
    label->setToolTip(help);
    return label;
}

QWidget* noteLine(const HotkeyNote& note, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* layout = rowLayout(line);
    auto* icon = new QLabel(line);
    // A note that is no warning gets the palette's placeholder colour, which keeps it quieter than
    // the orange ones.
    const QColor secondary = parent->palette().color(QPalette::PlaceholderText);
    icon->setPixmap(note.isWarning ? symbol(QStringLiteral("exclamationmark.triangle"), kWarningOrange, parent)
                                   : symbol(QStringLiteral("arrow.left.arrow.right"), secondary, parent));
    auto* text = new QLabel(note.text, line);
    text->setObjectName(QStringLiteral("note"));
    QFont caption = text->font();
    caption.setPixelSize(11);
    text->setFont(caption);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    return line;
}

} // namespace

// The warning labels can take this row as their parent in the initializer list because the QWidget
// base is already built by then. The notes layout starts without an owner and gets one when it is
// added to the row's layout.
ShortcutRow::ShortcutRow(SettingsModel& model, HotkeyAction action, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , action_(action)
    , failed_(warningSymbol(tr("등록하지 못했습니다"), this))
    , conflicted_(warningSymbol(tr("다른 동작과 겹쳐 등록하지 않았습니다"), this))
    , key_(new QPushButton(this))
    , reset_(new QPushButton(this))
    , notes_(new QVBoxLayout)
{
    key_->setMinimumWidth(kKeyButtonMinimumWidth);
    reset_->setFlat(true);
    reset_->setIcon(QIcon(symbol(QStringLiteral("arrow.counterclockwise"), palette().color(QPalette::ButtonText), this)));
    reset_->setToolTip(tr("기본값으로"));
    // A hidden reset button keeps its place, so the key buttons stay in one column.
    QSizePolicy keepPlace = reset_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    reset_->setSizePolicy(keepPlace);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(new QLabel(HotkeyActions::title(action), this), 1);
    line->addWidget(failed_);
    line->addWidget(conflicted_);
    line->addWidget(key_);
    line->addWidget(reset_);
    layout->addLayout(line);
    notes_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(notes_);

    // The row passes on only its action. Its text changes when refresh() next asks the recorder
    // which action is listening.
    connect(key_, &QPushButton::clicked, this, [this] { model_.recorder().toggle(action_); });
    connect(reset_, &QPushButton::clicked, this, [this] { model_.resetHotkey(action_); });
    refresh();
}

// The key and the reset button are both worked out from one copy of the assignments, so they
// agree. An action with an override but no key shows the "none" text with a reset button; one
// without an override shows its default key, if it has one, and no reset button.
void ShortcutRow::refresh()
{
    const HotkeyAssignments assignments = model_.assignments();
    const QString name = HotkeyActions::name(action_);
    const std::optional<Hotkey> hotkey = assignments.hotkey(name);
    const bool changed = assignments.custom().override(name).has_value();
    failed_->setVisible(model_.failedHotkeys().contains(action_));
    conflicted_->setVisible(model_.conflictedHotkeys().contains(action_));
    // The recorder names a single action, so at most one row shows the prompt, and the prompt
    // takes precedence over the key.
    if (model_.recorder().action() == action_)
        key_->setText(tr("단축키 입력…"));
    else
        key_->setText(hotkey ? keyLabel(*hotkey) : tr("없음"));
    reset_->setVisible(changed);
    reset_->setEnabled(changed);

    // The notes are rebuilt from nothing. Taking an item out of the layout frees neither the item
    // nor its widget, so both are disposed of here. deleteLater() leaves the old line alive until
    // the event loop runs again, hence the hide() first, or it could still be drawn among the new
    // ones. The layout holds nothing but widgets, so widget() is not null.
    while (QLayoutItem* item = notes_->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (const HotkeyNote& note : model_.hotkeyNotes().value(action_)) {
        QWidget* line = noteLine(note, this);
        notes_->addWidget(line);
        // The row may already be on screen, and showing a parent does not reach children made
        // afterwards. While the row is still hidden, this only marks the line to appear with it.
        line->show();
    }
}

const QList<HotkeyAction>& ShortcutSettings::rowOrder()
{
    using A = HotkeyAction;
    // The constructor fills the rows in this order, and row() turns an action into an index by it,
    // so the two must go on using the same list.
    static const QList<HotkeyAction> order = {A::captureFullscreen, A::captureArea, A::recordScreen,
                                              A::captureText, A::captureWindow, A::capturePreviousArea,
                                              A::selfTimer, A::scrollingCapture, A::restoreLast,
                                              A::history, A::addClipboard};
    return order;
}

ShortcutSettings::ShortcutSettings(SettingsModel& model, QWidget* parent)
    : SettingsPage(model, parent)
{
    Settings& settings = model_.settings();

    SettingsBlock* preset = addBlock();
    auto* choices = new QWidget(preset);
    auto* choiceLayout = new QVBoxLayout(choices);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(choices);
    for (HotkeyPreset value : allCases<HotkeyPreset>()) {
        auto* button = new QRadioButton(title(value), choices);
        // The preset's own value serves as the button's id, so reading and clicking convert
        // between the two without a table.
        group->addButton(button, int(value));
        choiceLayout->addWidget(button);
    }
    preset->addRow(tr("숫자 단축키"), choices);
    bind(choices, [group, &settings] {
        for (QAbstractButton* button : group->buttons()) {
            const QSignalBlocker blocker(button);
            // Qt refuses to uncheck the current button of an exclusive group; it goes out when
            // another one is checked. The loop therefore ends with the right button whichever
            // comes first.
            button->setChecked(group->id(button) == int(settings.hotkeyPreset()));
        }
    });
    // idClicked follows clicks and not setChecked(), so refreshing the buttons does not write the
    // setting.
    connect(group, &QButtonGroup::idClicked, this, [&settings](int id) { settings.setHotkeyPreset(HotkeyPreset(id)); });
    preset->addFootnote(tr("기능마다 바꾼 키는 이 설정을 따르지 않습니다."));

    SettingsBlock* keys = addBlock(tr("지금 단축키"));
    for (HotkeyAction action : rowOrder()) {
        auto* row = new ShortcutRow(model_, action, keys);
        row->setObjectName(HotkeyActions::name(action));
        keys->addRow(row);
        rows_.append(row);
        bind(row, [row] { row->refresh(); });
    }
    keys->addFootnote(tr("기본 글자 단축키는 다른 앱의 표준 단축키와 겹치지 않게 Alt+Shift를 씁니다. 칸을 누르고 새 키를 누르면 "
                         "바뀌고, Backspace는 끄기, Esc는 취소입니다. 다른 앱과 같은 키면 Kivano이 먼저 받고, 정식과 Beta처럼 "
                         "Kivano이 둘 켜져 있으면 먼저 켠 쪽이 받습니다."));

    auto* resetAll = new QPushButton(tr("모두 기본값으로"), this);
    resetAll->setObjectName(QStringLiteral("resetAll"));
    addWidget(resetAll);
    // Looks at the stored custom keys alone; the chosen preset does not enable the button.
    bind(resetAll, [this, resetAll] { resetAll->setEnabled(!model_.settings().customHotkeys().isEmpty()); });
    connect(resetAll, &QPushButton::clicked, this, [this] { model_.resetAllHotkeys(); });
}

ShortcutRow* ShortcutSettings::row(HotkeyAction action) const
{
    // An action without a row has index -1, for which value() gives a null pointer. captureText is
    // fourth in the order, so it gets the row at index 3.
    return rows_.value(rowOrder().indexOf(action));
}

void ShortcutSettings::hideEvent(QHideEvent* event)
{
    // A row listening for a key stops when the section or the window goes.
    model_.recorder().stop();
    SettingsPage::hideEvent(event);
}

} // namespace kivano
