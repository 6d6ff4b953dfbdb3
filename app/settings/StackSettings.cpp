/*
 * Lays out the stack page in two blocks, one for the stack and one for the history. Each picker is
 * filled again from the stored value whenever its bound function runs, and a choice is written at
 * once. Edge and size go straight to the settings, the keep period through the model.
 */
#include "app/settings/StackSettings.h"

#include "app/services/Settings.h"
#include "app/settings/SettingsModel.h"

namespace kivano {

namespace {

// The titled cases of a stored enumeration, tagged with their position.
template <typename E>
QList<QPair<QString, int>> caseChoices()
{
    QList<QPair<QString, int>> choices;
    for (E value : allCases<E>())
        choices.append({title(value), int(value)});
    // The number has to convert back to the same case, since the pickers cast the chosen one
    // straight to the enumeration.
    return choices;
}

} // namespace

StackSettings::StackSettings(SettingsModel& model, QWidget* parent)
    : SettingsPage(model, parent)
{
    Settings& settings = model_.settings();

    SettingsBlock* stack = addBlock(tr("스택"));
    auto* edge = new SettingsPicker(stack);
    stack->addRow(tr("스택 위치"), edge);
    bind(edge, [edge, &settings] { edge->setChoices(caseChoices<StackEdge>(), int(settings.edge())); });
    // activated is emitted only for a choice made by the user, so filling the picker does not
    // write the setting back.
    connect(edge, &QComboBox::activated, this,
            [edge, &settings] { settings.setEdge(StackEdge(edge->currentValue())); });
    auto* size = new SettingsPicker(stack);
    stack->addRow(tr("썸네일 크기"), size);
    bind(size, [size, &settings] { size->setChoices(caseChoices<ThumbnailSize>(), int(settings.thumbnailSize())); });
    connect(size, &QComboBox::activated, this,
            [size, &settings] { settings.setThumbnailSize(ThumbnailSize(size->currentValue())); });
    addToggle(stack, tr("사용한 캡처 자동 닫기"), &Settings::closeAfterUse, &Settings::setCloseAfterUse);
    stack->addFootnote(tr("자동 닫기를 켜면 드래그·복사·저장한 카드가 스택에서 빠집니다. Alt를 누른 채 쓰면 남습니다."));

    SettingsBlock* history = addBlock(tr("기록"));
    auto* days = new SettingsPicker(history);
    history->addRow(tr("닫은 항목 보관 기간"), days);
    bind(days, [this, days] {
        QList<QPair<QString, int>> choices;
        for (int value : SettingsRules::choices({1, 3, 7, 30}, model_.historyDays()))
            choices.append({tr("%1일").arg(value), value});
        // The current period is given to the list of choices as well as to the picker, which
        // selects it.
        days->setChoices(choices, model_.historyDays());
    });
    // Goes through the model because a new period also prunes the closed captures, which storing
    // the number alone would not do.
    connect(days, &QComboBox::activated, this, [this, days] { model_.setHistoryDays(days->currentValue()); });
    history->addFootnote(tr("스택에서 닫은 항목은 기록 창에 남았다가 이 기간이 지나면 지워집니다."));
}

} // namespace kivano
