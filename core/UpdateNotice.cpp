/*
 * Builds the translated menu title for a notice by choosing the text from its kind and inserting
 * the version.
 */
#include "core/UpdateNotice.h"

#include <QCoreApplication>

namespace kivano {

QString UpdateNotice::menuTitle() const
{
    if (kind == Kind::readyToInstall)
        return QCoreApplication::translate("UpdateNotice", "%1 설치 후 다시 실행").arg(version);
    return QCoreApplication::translate("UpdateNotice", "새 버전 %1 설치…").arg(version);
}

} // namespace kivano
