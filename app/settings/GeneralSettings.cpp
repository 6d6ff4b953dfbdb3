/*
 * Assembles the page for program-wide options from blocks built here and from separate widgets
 * that receive the same model. The blocks with changing content are bound to readers, so a change
 * notice from the model updates their texts, enabled states and visibility. Clicks and choices are
 * passed to the model, which does the actual work. The permission and version rows are filled once
 * and have no reader.
 */
#include "app/settings/GeneralSettings.h"

#include "app/services/Settings.h"
#include "app/services/Symbols.h"
#include "app/settings/LoginItemSettings.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/UpdateSettings.h"
#include "app/settings/UsageStatisticsSettings.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kivano {

GeneralSettings::GeneralSettings(SettingsModel& model, QWidget* parent)
    : SettingsPage(model, parent)
{
    // The order of these calls is the order of the blocks on screen.
    addLanguageBlock();
    addWidget(new LoginItemSettings(model_, this));
    addPermissionBlock();
    addURLCommandBlock();
    addUsageStatisticsBlock();
    // addTo may put its own update block on the page and reports whether it did. A false result
    // brings in the plain version block, so the page ends with one or the other.
    if (!UpdateSettings::addTo(*this, model_))
        addUpdateBlock();
}

void GeneralSettings::addLanguageBlock()
{
    SettingsBlock* block = addBlock();
    auto* language = new SettingsPicker(block);
    language->setObjectName(QStringLiteral("language"));
    block->addRow(tr("언어"), language);
    // Titles are asked for again on each refresh, since the model derives them from the system
    // languages as well as from the language itself. The enum value travels as the entry's integer
    // and is cast back when the user chooses.
    bind(language, [this, language] {
        QList<QPair<QString, int>> choices;
        for (AppLanguage::Value value : AppLanguage::allCases)
            choices.append({model_.languageTitle(value), int(value)});
        language->setChoices(choices, int(model_.language().value()));
    });
    connect(language, &QComboBox::activated, this,
            [this, language] { model_.setLanguage(AppLanguage::Value(language->currentValue())); });

    auto* relaunchRow = new QWidget(block);
    relaunchRow->setObjectName(QStringLiteral("relaunchRow"));
    auto* layout = rowLayout(relaunchRow);
    auto* note = new Footnote(QString(), relaunchRow);
    auto* relaunch = new QPushButton(tr("지금 다시 실행"), relaunchRow);
    layout->addWidget(note, 1);
    layout->addWidget(relaunch);
    block->addRow(relaunchRow);
    // One reader drives the whole row. The model also announces changes of the recording state, so
    // the button is enabled again and the note changes back when a recording ends, without the
    // user touching this page.
    bind(relaunchRow, [this, relaunchRow, note, relaunch] {
        // Relaunching is offered in the idle phase alone; in any other phase the button is
        // disabled and the note gives the reason.
        const bool idle = model_.recordingPhase() == RecordingController::Phase::idle;
        note->setText(idle ? tr("다시 실행하면 바뀝니다.") : tr("녹화를 마치면 다시 실행할 수 있습니다."));
        relaunch->setEnabled(idle);
        // The row is hidden while the chosen language needs no relaunch, for instance after the
        // user switches back to the language already shown.
        relaunchRow->setVisible(model_.languageNeedsRelaunch());
    });
    connect(relaunch, &QPushButton::clicked, this, [this] { model_.relaunch(); });
}

void GeneralSettings::addPermissionBlock()
{
    // Screen contents are always readable on an X11 session: the row never asks.
    SettingsBlock* block = addBlock(tr("권한"));
    auto* granted = new QWidget(block);
    auto* layout = rowLayout(granted);
    auto* symbol = new QLabel(granted);
    // The symbol is drawn into a pixmap and needs an actual colour, while the label beside it can
    // name the palette role.
    const QColor dimmed = granted->palette().color(QPalette::PlaceholderText);
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 13, dimmed, devicePixelRatioF()));
    auto* text = new QLabel(tr("허용됨"), granted);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(symbol);
    layout->addWidget(text);
    layout->addStretch(1);
    block->addRow(tr("화면 및 시스템 오디오 기록"), granted);
    block->addFootnote(tr("캡처와 녹화에 필요합니다."));
}

void GeneralSettings::addURLCommandBlock()
{
    SettingsBlock* block = addBlock();
    auto* row = new QWidget(block);
    auto* layout = rowLayout(row);
    auto* summary = new QLabel(row);
    summary->setObjectName(QStringLiteral("urlCommandSummary"));
    summary->setForegroundRole(QPalette::PlaceholderText);
    auto* forget = new QPushButton(tr("모두 다시 묻기"), row);
    layout->addWidget(summary, 1);
    layout->addWidget(forget);
    block->addRow(tr("다른 앱의 URL 명령"), row);
    // Forgetting the commands changes the settings, and the notice from that change runs this
    // reader again, which updates the summary and disables the button once no allowed command
    // remains.
    bind(row, [this, summary, forget] {
        summary->setText(model_.allowedURLCommandsSummary());
        forget->setEnabled(model_.hasAllowedURLCommands());
    });
    connect(forget, &QPushButton::clicked, this, [this] { model_.forgetAllowedURLCommands(); });
    block->addFootnote(tr("다른 앱이 kivano:// 명령으로 바로 찍거나, 녹화를 시작하거나, 파일을 가져오려 하면 먼저 묻습니다. "
                          "\"이 명령은 다시 묻지 않기\"로 허용한 명령이 여기에 보입니다."));
}

void GeneralSettings::addUsageStatisticsBlock()
{
    addWidget(new UsageStatisticsSettings(model_, this));
}

void GeneralSettings::addUpdateBlock()
{
    SettingsBlock* block = addBlock(tr("업데이트"));
    // The version is read once, without a reader, because it comes from the bundle information and
    // not from a setting. Its text can be selected with the mouse for copying.
    auto* version = new QLabel(model_.version(), block);
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    block->addRow(tr("버전"), version);
    block->addFootnote(tr("개발용 빌드는 업데이트를 확인하지 않습니다."));
}

} // namespace kivano
