/*
 * Shows the version and the update controls as one block of the settings. The two switches write
 * straight to the updater, the two buttons go through the update controller, and refresh() reads
 * both back whenever the settings, the notice or the updater change. The block needs a standard
 * updater: addTo() checks for one before making it, while the constructor and refresh() use it
 * without asking again.
 */
#include "app/settings/UpdateSettings.h"

#include "app/install/UpdateController.h"
#include "app/settings/SettingsModel.h"
#include "app/shell/AppDelegate.h"
#include "platform/update/Updater.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace kivano {

UpdateSettings::UpdateSettings(SettingsModel& model, UpdateController& updates, QWidget* parent)
    : SettingsBlock(tr("업데이트"), parent), updates_(updates)
{
    auto* version = new QLabel(model.version(), this);
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addRow(tr("버전"), version);

    Updater& updater = *updates.standard();
    checks_ = new QCheckBox(tr("자동으로 업데이트 확인"), this);
    checks_->setObjectName(QStringLiteral("automaticallyChecks"));
    addRow(checks_);
    connect(checks_, &QCheckBox::toggled, this, [&updater](bool on) { updater.setAutomaticallyChecks(on); });
    downloads_ = new QCheckBox(tr("새 버전을 자동으로 내려받아 종료할 때 설치"), this);
    downloads_->setObjectName(QStringLiteral("automaticallyDownloads"));
    addRow(downloads_);
    connect(downloads_, &QCheckBox::toggled, this, [&updater](bool on) { updater.setAutomaticallyDownloads(on); });

    auto* actions = new QWidget(this);
    auto* layout = rowLayout(actions);
    notice_ = new QPushButton(actions);
    notice_->setObjectName(QStringLiteral("updateNotice"));
    checkNow_ = new QPushButton(tr("지금 확인"), actions);
    checkNow_->setObjectName(QStringLiteral("checkNow"));
    layout->addWidget(notice_);
    // The stretch holds the check button at the far end whether or not the notice button is
    // visible.
    layout->addStretch(1);
    layout->addWidget(checkNow_);
    addRow(actions);
    connect(notice_, &QPushButton::clicked, this, [this] { updates_.openNotice(); });
    connect(checkNow_, &QPushButton::clicked, this, [this] { updates_.checkForUpdates(); });

    // The host alone, never the scheme or the path.
    addFootnote(tr("업데이트 확인은 %1에서 새 버전 정보만 받습니다. 캡처와 녹화는 보내지 않습니다.")
                    .arg(updater.feed().url.host(QUrl::FullyEncoded)));

    connect(&model, &SettingsModel::changed, this, &UpdateSettings::refresh);
    connect(&updates, &UpdateController::noticeChanged, this, &UpdateSettings::refresh);
    connect(&updates, &UpdateController::updaterChanged, this, &UpdateSettings::refresh);
    // No signal has come yet, so the first values are read here; the switches are already
    // connected by now, which makes the blockers in refresh() matter from the first call.
    refresh();
}

// Adds nothing and answers false when the delegate, its update controller or the standard updater
// is absent. Otherwise the page becomes the parent of the new block.
bool UpdateSettings::addTo(SettingsPage& page, SettingsModel& model)
{
    AppDelegate* delegate = AppDelegate::shared();
    UpdateController* updates = delegate ? delegate->updates() : nullptr;
    if (!updates || !updates->standard())
        return false;
    page.addWidget(new UpdateSettings(model, *updates, &page));
    return true;
}

void UpdateSettings::refresh()
{
    const Updater& updater = *updates_.standard();
    // Without the blockers, setChecked() would emit toggled and write the value just read back
    // into the updater.
    const QSignalBlocker checksBlocker(checks_);
    const QSignalBlocker downloadsBlocker(downloads_);
    checks_->setChecked(updater.automaticallyChecks());
    downloads_->setChecked(updater.automaticallyDownloads());
    // Downloading depends on checking: with checks off the switch is greyed out but goes on
    // showing its own stored value.
    downloads_->setEnabled(updater.automaticallyChecks());
    const auto notice = updates_.notice();
    notice_->setVisible(notice.has_value());
    // With no notice the button is hidden and its text emptied, so an old title does not linger.
    notice_->setText(notice ? notice->menuTitle() : QString());
    checkNow_->setEnabled(updater.canCheckNow());
}

} // namespace kivano
