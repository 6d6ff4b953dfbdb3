/*
 * Builds the rows once in the constructor and leaves it to refresh() to decide which of them show
 * and what the switch reads. A click writes to the model first and calls refresh() after it, so
 * the switch ends on the model's value and not on the click. The same refresh() answers the
 * model's own change signal, and the block keeps no copy of the setting.
 */
#include "app/settings/UsageStatisticsSettings.h"

#include "app/settings/SettingsModel.h"
#include "core/install/TelemetryAvailability.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <initializer_list>

namespace kivano {

UsageStatisticsSettings::UsageStatisticsSettings(SettingsModel& model, QWidget* parent)
    : SettingsBlock(tr("사용 통계"), parent)
    , model_(model)
    , toggle_(new QCheckBox(tr("사용 통계 보내기"), this))
    , privacyRow_(new QWidget(this))
    , footer_(new Footnote(tr("어떤 기능을 몇 번 썼는지와 몇 가지 설정이 켜져 있는지만 보냅니다. 캡처, 녹화, 파일 이름, "
                              "화면 내용은 보내지 않습니다. 끄면 이 앱에서 만든 무작위 식별자를 지우고 더 보내지 않습니다."),
                           this))
    , explanation_(new Footnote(QString(), this))
{
    toggle_->setObjectName(QStringLiteral("sendsUsageStatistics"));
    auto* privacy = new QPushButton(tr("개인정보처리방침 보기"), privacyRow_);
    auto* layout = rowLayout(privacyRow_);
    layout->addStretch(1);
    layout->addWidget(privacy);
    addRow(explanation_);
    addRow(toggle_);
    addRow(privacyRow_);
    addRow(footer_);
    refresh();
    connect(&model_, &SettingsModel::changed, this, &UsageStatisticsSettings::refresh);
    // Read back at once: without a session, or with nothing to change, no announcement follows.
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        model_.setSendsUsageStatistics(on);
        refresh();
    });
    connect(privacy, &QPushButton::clicked, this, &UsageStatisticsSettings::openPrivacyPage);
}

void UsageStatisticsSettings::refresh()
{
    using Kind = TelemetryAvailability::Kind;
    const Kind kind = model_.statisticsAvailability().kind;
    const bool available = kind == Kind::available;
    for (QWidget* part : std::initializer_list<QWidget*>{toggle_, privacyRow_, footer_})
        part->setVisible(available);
    explanation_->setVisible(!available);
    // Kinds other than developmentBuild take the second text; for available that does no harm,
    // since the label is hidden then.
    explanation_->setText(kind == Kind::developmentBuild ? tr("개발용 빌드는 사용 통계를 보내지 않습니다.")
                                                         : tr("이 버전은 사용 통계를 보내지 않습니다."));
    // Without the blocker, setChecked() would emit toggled and write the value just read back into
    // the model.
    const QSignalBlocker blocker(toggle_);
    toggle_->setChecked(model_.sendsUsageStatistics());
}

void UsageStatisticsSettings::openPrivacyPage() const
{
    const TelemetryAvailability& availability = model_.statisticsAvailability();
    // The availability is read at the click, and target is optional, so both are tested before its
    // config is used.
    if (availability.kind == TelemetryAvailability::Kind::available && availability.target)
        QDesktopServices::openUrl(availability.target->config.privacyURL);
}

} // namespace kivano
