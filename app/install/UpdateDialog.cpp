/*
 * Shows the result of an update check in a message box that does not block the caller. A new
 * result closes the box before it, and each box deletes itself on closing.
 */
#include "app/install/UpdateDialog.h"

#include "platform/bundle/AppIdentity.h"
#include "platform/bundle/Bundle.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace kivano::UpdateDialog {

namespace {

// Free functions have no class to give a translation context, so it is named here.
QString tr(const char* text)
{
    return QCoreApplication::translate("UpdateDialog", text);
}

QPointer<QMessageBox>& current()
{
    // Becomes null by itself when the box is deleted, so no closing code has to clear it.
    static QPointer<QMessageBox> box;
    return box;
}

} // namespace

void show(const UserCheckOutcome& outcome, std::function<void()> install)
{
    if (current())
        current()->close();
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("updateDialog"));
    box->setWindowTitle(AppIdentity::productName());
    switch (outcome.kind) {
    case UserCheckOutcome::Kind::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(tr("최신 버전을 쓰고 있습니다"));
        box->setInformativeText(tr("지금 쓰는 %1 %2 버전이 가장 새 버전입니다.")
                                    .arg(AppIdentity::productName(), Bundle::shortVersion()));
        box->addButton(tr("확인"), QMessageBox::AcceptRole);
        break;
    case UserCheckOutcome::Kind::readyToInstall: {
        box->setIcon(QMessageBox::Information);
        box->setText(tr("새 버전 %1을 설치할 준비가 되었습니다").arg(outcome.version));
        box->setInformativeText(tr("지금 다시 실행하면 바로 설치됩니다. 나중에 종료할 때 설치해도 됩니다."));
        QPushButton* now = box->addButton(tr("설치 후 다시 실행"), QMessageBox::AcceptRole);
        box->addButton(tr("나중에"), QMessageBox::RejectRole);
        box->setDefaultButton(now);
        // Only this button calls `install`; choosing later or closing the box just ends the
        // dialog. The lambda keeps its own copy, as `show` has returned long before the click.
        QObject::connect(now, &QPushButton::clicked, box, [install] { install(); });
        break;
    }
    case UserCheckOutcome::Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(tr("업데이트를 확인하지 못했습니다"));
        // The message is shown as it arrives, without translation here.
        box->setInformativeText(outcome.message);
        box->addButton(tr("확인"), QMessageBox::AcceptRole);
        break;
    }
    current() = box;
    // Set before opening, because Qt hides a visible window when its flags change.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->open();
    box->raise();
    box->activateWindow();
}

} // namespace kivano::UpdateDialog
