/*
 * Decides what the update menu says and which notice survives a new finding or the end of a
 * session. The functions return a notice and change no state, so the caller must keep the result.
 */
#include "core/install/UpdateNotice.h"

#include <QCoreApplication>

namespace kivano {

QString UpdateNotice::menuTitle() const
{
    if (kind == Kind::readyToInstall)
        return QCoreApplication::translate("UpdateNotice", "%1 설치 후 다시 실행").arg(version);
    return QCoreApplication::translate("UpdateNotice", "새 버전 %1 설치…").arg(version);
}

UpdateNotice UpdateNotice::shown(const QString& version, const std::optional<UpdateNotice>& current)
{
    // With 2.1.0 ready, finding 2.1.0 again keeps it ready, while finding 2.2.0 replaces it with
    // an available notice.
    if (current && current->kind == Kind::readyToInstall && current->version == version)
        return *current;
    return {Kind::available, version};
}

std::optional<UpdateNotice> UpdateNotice::afterSessionEnds(const std::optional<UpdateNotice>& current)
{
    if (current && current->kind == Kind::readyToInstall)
        return current;
    return std::nullopt;
}

} // namespace kivano
