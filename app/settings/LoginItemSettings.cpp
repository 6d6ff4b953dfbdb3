/*
 * Keeps one checkbox in step with the model's login-item status, reading it at construction and on
 * each change notice.
 */
#include "app/settings/LoginItemSettings.h"

#include "app/settings/SettingsModel.h"

#include <QSignalBlocker>

namespace kivano {

LoginItemSettings::LoginItemSettings(SettingsModel& model, QWidget* parent)
    : SettingsBlock(QString(), parent)
    , model_(model)
    , toggle_(new QCheckBox(tr("로그인 시 자동 실행"), this))
{
    toggle_->setObjectName(QStringLiteral("opensAtLogin"));
    addRow(toggle_);
    refresh();
    connect(&model_, &SettingsModel::changed, this, &LoginItemSettings::refresh);
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) { model_.setOpensAtLogin(on); });
}

void LoginItemSettings::refresh()
{
    // Without the blocker, setChecked would emit toggled and send the status just read back to the
    // model.
    const QSignalBlocker blocker(toggle_);
    toggle_->setChecked(model_.opensAtLogin());
}

} // namespace kivano
