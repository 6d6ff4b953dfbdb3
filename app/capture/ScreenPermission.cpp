/*
 * Answers whether the screen can be read and, where it cannot, logs that and explains it in a
 * modal message box.
 */
#include "app/capture/ScreenPermission.h"

#include "platform/bundle/AppIdentity.h"
#include "platform/log/Log.h"
#include "platform/screens/Screens.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace kivano::ScreenPermission {

bool ensure()
{
    if (Screens::canCapture())
        return true;
    qCInfo(Log::capture()) << "screen recording permission missing";
    showGuide();
    return false;
}

QString guideTitle()
{
    return QCoreApplication::translate("ScreenPermission", "화면을 캡처할 수 없습니다");
}

QString guideText()
{
    const QString product = AppIdentity::productName();
    // Both markers are filled by one arg call, so a product name that itself contained "%2" would
    // not be replaced again.
    return QCoreApplication::translate("ScreenPermission",
                                       "%1의 화면 캡처에는 X11 디스플레이가 필요합니다.\n\n지금 세션에서는 X11 "
                                       "디스플레이에 연결할 수 없습니다. 로그인 화면에서 X11(Xorg) 세션을 고른 뒤 "
                                       "%2을(를) 다시 열어 주세요.")
        .arg(product, product);
}

void showGuide()
{
    QMessageBox guide(QMessageBox::Warning, guideTitle(), guideTitle());
    guide.setInformativeText(guideText());
    guide.addButton(QCoreApplication::translate("ScreenPermission", "확인"), QMessageBox::AcceptRole);
    // Blocks until the box is closed, so ensure answers false only after the user has dismissed
    // the guide.
    guide.exec();
}

} // namespace kivano::ScreenPermission
