/*
 * Carries out the launch-time move into ~/Applications. offerAtLaunch turns the current offer into
 * a prompt, shows it in a modal panel and, once accepted, calls install and starts the new copy.
 * install and swapInUpdate share swapIn, which reports failure only through an error string: its
 * return value is empty after a failure and after a first install alike, so callers test the
 * string, which must start out empty. Staging and set-aside folders are hidden siblings of the
 * destination, so cleanUpStale can find leftovers by name.
 */
#include "app/install/InstallMover.h"

#include "app/install/InstallPromptPanel.h"
#include "app/install/LoginItems.h"
#include "app/services/FocusRestorer.h"
#include "core/install/DesktopEntry.h"
#include "platform/bundle/AppFolder.h"
#include "platform/bundle/AppIdentity.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/files/SafeRemove.h"
#include "platform/files/TreeCopy.h"
#include "platform/log/Log.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/RunningCopies.h"
#include "platform/workspace/Trash.h"
#include "platform/workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

namespace kivano::InstallMover {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("InstallMover", source);
}

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Requires both keys to be strings on the first side. Without that test two copies that both lack
// a version would compare equal, undefined against undefined.
bool sameProgram(const QJsonObject& a, const QJsonObject& b)
{
    for (const char* key : {"CFBundleIdentifier", "CFBundleVersion"}) {
        if (!a.value(QLatin1String(key)).isString() || a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
            return false;
    }
    return true;
}

// Puts the staged copy at the destination in one step, or through a set-aside name where the
// file system cannot swap. The old copy's path afterwards, none when there was none.
std::optional<QString> swapIn(const QString& staging, const QString& destination, const QString& name, QString* error)
{
    // exists() follows links and says false for a dangling one, so isSymLink() is asked as well:
    // such a link still occupies the name and has to be swapped out.
    if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink()) {
        if (const auto moved = SafeFile::moveNoReplace(staging, destination); !moved)
            *error = moved.error().text();
        return std::nullopt;
    }
    // After an exchange the two folders have traded names, so the old copy now sits at the staging
    // path.
    const auto swapped = SafeFile::exchange(staging, destination);
    if (swapped)
        return staging;
    // Only invalid_argument is read as a file system without exchange and leads to the two-step
    // way; another error ends the swap here.
    if (swapped.error() != std::errc::invalid_argument) {
        *error = swapped.error().text();
        return std::nullopt;
    }
    // For a destination named App this gives ".App.old-" and a UUID in the same folder, the
    // pattern cleanUpStale looks for.
    const QString aside = QFileInfo(destination).absolutePath() + QStringLiteral("/.%1.old-%2").arg(name, uuid());
    if (const auto moved = SafeFile::moveNoReplace(destination, aside); !moved) {
        *error = moved.error().text();
        return std::nullopt;
    }
    // Between these two moves nothing stands at the destination. If the process ends here,
    // cleanUpStale can bring the set-aside copy back at a later launch.
    if (const auto moved = SafeFile::moveNoReplace(staging, destination); !moved) {
        *error = moved.error().text();
        // Tries to undo the first move, so the destination is not left empty; the error reported
        // stays that of the second move.
        SafeFile::moveNoReplace(aside, destination);
        return std::nullopt;
    }
    return aside;
}

// Puts the old copy back at the destination after a swap and drops the new one.
void swapBack(const QString& old, const QString& destination, const QString& staging)
{
    bool restored = false;
    // Equal paths mean swapIn used the exchange, which a second exchange undoes. Otherwise the new
    // copy first goes back to the staging name, to free the destination for the old one. Either
    // way staging ends up holding the new copy.
    if (old == staging)
        restored = SafeFile::exchange(staging, destination).has_value();
    else if (SafeFile::moveNoReplace(destination, staging))
        restored = SafeFile::moveNoReplace(old, destination).has_value();
    // Removal depends on the restore: after a failed exchange the staging path still holds the old
    // copy, and deleting it would destroy that version for good.
    if (restored)
        SafeRemove::removeTree(staging);
    else
        qCCritical(Log::app).noquote() << "install: the old copy stays at" << old;
}

constexpr auto kSharedFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr qint64 kMaxIconBytes = 1024 * 1024;

// The icon the menu entry names goes into the user's icon theme, where the desktop looks for it.
void installIcon(const QString& folder)
{
    // One relative path serves both ends, the app folder's share directory and the user's data
    // directory. The file name is the identifier that drawAppIcon asks the icon theme for.
    const QString relative = QStringLiteral("/icons/hicolor/scalable/apps/") + Bundle::identifier() + QStringLiteral(".svg");
    const auto icon = RegularFile::read(folder + QStringLiteral("/share") + relative, kMaxIconBytes);
    if (!icon)
        return;
    const QString target = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + relative;
    QDir().mkpath(QFileInfo(target).path());
    if (const auto written = SafeFile::atomicWrite(target, *icon, kSharedFile); !written)
        qCWarning(Log::app).noquote() << "install: icon not written:" << written.error().text();
}

// The desktop's menu entry and URL handler start the copy at `folder`.
void registerMenuEntry(const QString& folder)
{
    const QString name = Bundle::identifier() + QStringLiteral(".desktop");
    const auto entry = RegularFile::read(folder + QStringLiteral("/share/applications/") + name, 64 * 1024);
    if (!entry)
        return;
    // By convention "--" ends the options, so a URL the desktop puts after it is read as an
    // argument even when it begins with a dash.
    const QString exec = DesktopEntry::execValue({AppFolder::executable(folder), QStringLiteral("--")});
    QStringList lines = QString::fromUtf8(*entry).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Only lines that begin with Exec= change; TryExec= does not match and stays as packaged.
        if (line.startsWith(QLatin1String("Exec=")))
            line = QStringLiteral("Exec=%1 %U").arg(exec);
    }
    const QString target = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/");
    QDir().mkpath(target);
    if (const auto written = SafeFile::atomicWrite(target + name, lines.join(QLatin1Char('\n')).toUtf8(), kSharedFile);
        !written)
        qCWarning(Log::app).noquote() << "install: menu entry not written:" << written.error().text();
}

void showAlert(const QString& message, const QString& informative)
{
    FocusRestorer::shared().rememberFrontmostApp();
    QMessageBox box(QMessageBox::Warning, AppIdentity::productName(), message);
    box.setInformativeText(informative);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// Starts the copy at `folder` and lets this one quit once the event loop runs.
void openAndQuit(const QString& folder)
{
    if (ChildProcess::startOutliving(AppFolder::executable(folder), {})) {
        qCWarning(Log::app).noquote() << "install: could not open" << folder;
        const QString product = AppIdentity::productName();
        showAlert(text("응용 프로그램 폴더의 %1 앱을 열지 못했습니다").arg(product),
                  text("응용 프로그램 폴더에서 %1 앱을 직접 열어 주세요.").arg(product));
    }
    // quit() has no effect before exec() has started, so it is queued for the event loop. It is
    // queued after a failed start as well.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace

std::optional<Prompt> prompt(const InstallOffer& offer, InstallPlacement placement, const QString& version)
{
    const QString product = AppIdentity::productName();
    const bool dontAsk = InstallPlacements::allowsDontAsk(placement);
    switch (offer.kind) {
    case InstallOffer::Kind::replace:
        return Prompt{text("%1 앱을 새 버전으로 바꿀까요?").arg(product),
                      text("이전 버전이 실행 중이면 종료하며, 녹화 중이었다면 녹화가 끊깁니다. 이전 앱은 휴지통으로 가고 캡처와 "
                           "설정은 그대로 남습니다."),
                      text("바꾸기"), text("바꾸지 않기"), dontAsk,
                      std::pair(offer.installed->version, version), true};
    case InstallOffer::Kind::move:
        return Prompt{text("%1 앱을 응용 프로그램 폴더로 옮길까요?").arg(product),
                      placement == InstallPlacement::temporary
                          ? text("지금은 임시 위치나 읽기 전용 위치에서 열려 있어 업데이트를 자동으로 받을 수 없습니다. 응용 프로그램 "
                                 "폴더로 옮기면 프로그램 메뉴에서 찾을 수 있고 업데이트도 자동으로 받습니다.")
                          : text("응용 프로그램 폴더에 두면 프로그램 메뉴에서 찾을 수 있습니다. 옮기지 않아도 지금 위치에서 그대로 쓸 "
                                 "수 있습니다."),
                      text("옮기기"), text("옮기지 않기"), dontAsk, std::nullopt, true};
    // Confirming this one only opens a folder, hence no move animation. The message can hold %1
    // several times; a single arg() call fills all of them.
    case InstallOffer::Kind::moveWithFileManager: {
        const QString message =
            offer.blocker == MoveBlocker::otherApp
                ? text("응용 프로그램 폴더에 %1 앱과 이름이 같은 다른 앱이 있어 %1 앱이 스스로 옮기지 못합니다. 파일 관리자에서 "
                       "확인한 뒤 직접 옮겨 주세요.")
                : text("이 계정으로는 응용 프로그램 폴더에 %1 앱을 넣거나 바꿀 수 없어 %1 앱이 스스로 옮기지 못합니다. %1 앱을 "
                       "종료한 뒤, 내려받은 %1 앱을 파일 관리자에서 응용 프로그램 폴더로 끌어다 놓으세요.");
        return Prompt{text("%1 앱을 응용 프로그램 폴더로 직접 옮겨 주세요").arg(product), message.arg(product),
                      text("응용 프로그램 폴더 열기"), text("닫기"), dontAsk, std::nullopt, false};
    }
    case InstallOffer::Kind::openInstalled:
    case InstallOffer::Kind::none:
        break;
    }
    return std::nullopt;
}

// The order protects the installed copy: copying and checking happen on the staging folder, and
// the old copy goes to the Trash only after the new one stands in its place. An empty return means
// success.
std::optional<QString> install(const QString& source, const QString& destination, bool removingSource)
{
    const QString product = AppIdentity::productName();
    if (!RunningCopies::quit(destination))
        return text("응용 프로그램 폴더의 %1 앱이 종료되지 않았습니다.").arg(product);
    const QString folder = QFileInfo(destination).absolutePath();
    const QString name = QFileInfo(destination).fileName();
    if (const auto made = SafeFile::makeSharedFolder(folder); !made)
        return made.error().text();
    // Beside the destination rather than in a temporary directory, so that putting it in place is
    // a rename and not another copy.
    const QString staging = folder + QStringLiteral("/.%1.install-%2").arg(name, uuid());
    QString error;
    if (!TreeCopy::copy(source, staging, &error)) {
        SafeRemove::removeTree(staging);
        return error;
    }
    if (!sameProgram(AppFolder::readInfo(source), AppFolder::readInfo(staging))) {
        SafeRemove::removeTree(staging);
        return text("복사한 앱의 정보가 원본과 다릅니다.");
    }
    const auto old = swapIn(staging, destination, name, &error);
    if (!error.isEmpty()) {
        SafeRemove::removeTree(staging);
        return error;
    }
    // A refusal by the Trash undoes the swap and fails the install, where swapInUpdate keeps the
    // new copy.
    if (old && !Trash::system().moveToTrash(*old, destination)) {
        const QString trashError = text("이전 앱을 휴지통으로 옮기지 못했습니다.");
        swapBack(*old, destination, staging);
        return trashError;
    }
    // Waits until the new copy is in place. The result is ignored: a source that stays behind does
    // not turn a finished install into an error.
    if (removingSource)
        Trash::system().moveToTrash(source);
    registerMenuEntry(destination);
    installIcon(destination);
    LoginItems::shared().follow(AppFolder::executable(source), AppFolder::executable(destination));
    qCInfo(Log::app).noquote() << "install: moved to" << destination;
    return std::nullopt;
}

// Unlike install, neither ends running copies nor removes staging on failure.
std::optional<QString> swapInUpdate(const QString& staging, const QString& destination)
{
    QString error;
    const auto old = swapIn(staging, destination, QFileInfo(destination).fileName(), &error);
    if (!error.isEmpty())
        return error;
    // After an exchange the old copy bears the staging name, after the two-step way an .old- name;
    // cleanUpStale matches the latter, and the former when it has the .update- form.
    if (old && !Trash::system().moveToTrash(*old, destination))
        qCWarning(Log::app).noquote() << "update: the old copy stays at" << *old;
    return std::nullopt;
}

void cleanUpStale(const QString& name)
{
    const QDir folder(applicationsFolder());
    const QString destination = folder.filePath(name);
    const QStringList stale = folder.entryList({QStringLiteral(".%1.install-*").arg(name), QStringLiteral(".%1.update-*").arg(name),
                                                QStringLiteral(".%1.old-*").arg(name)},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : stale) {
        const QString path = folder.filePath(entry);
        // Only an .old- folder comes back, since staging folders may be half copied. With two
        // .old- folders and no destination, the first one listed is restored and the second is
        // then trashed, because the destination exists by that time.
        if (entry.contains(QLatin1String(".old-")) && !QFileInfo::exists(destination)
            && SafeFile::moveNoReplace(path, destination))
            continue;
        Trash::system().moveToTrash(path);
    }
}

// Derives the name the way offerFor does, so it looks for the names install would have used.
void cleanUpStaleAtLaunch()
{
    const auto folder = AppFolder::running();
    if (!folder)
        return;
    if (const auto name = folderName(AppFolder::runningInfo(), *folder))
        cleanUpStale(*name);
}

bool offerAtLaunch(UserDefaults& defaults)
{
    const auto current = currentOffer(defaults.boolFor(dontAskKey));
    if (!current)
        return false;
    const InstallOffer& offer = current->offer;
    if (offer.kind == InstallOffer::Kind::openInstalled) {
        qCInfo(Log::app).noquote() << "install: opening" << offer.installed->version << offer.installed->build
                                   << "in the Applications folder instead";
        // A copy that runs there already is brought forward by the hand-over that follows.
        if (!RunningCopies::inFolder(current->destination).isEmpty())
            return false;
        openAndQuit(current->destination);
        return true;
    }
    const QString version = Bundle::shortVersion().isEmpty() ? QStringLiteral("?") : Bundle::shortVersion();
    const auto content = prompt(offer, current->placement, version);
    if (!content)
        return false;
    FocusRestorer::shared().rememberFrontmostApp();
    const InstallPromptPanel::Answer answer = InstallPromptPanel::run(*content);
    if (answer.dontAsk)
        defaults.set(dontAskKey, true);
    // The folder may not exist yet, so it is made before the file manager opens it. Returning here
    // skips the focus restore, which could pull the front away from that window.
    if (answer.accepted && offer.kind == InstallOffer::Kind::moveWithFileManager) {
        QDir().mkpath(applicationsFolder());
        Workspace::open(applicationsFolder());
        return false;
    }
    if (answer.accepted) {
        const auto error =
            install(current->source, current->destination, current->placement == InstallPlacement::elsewhere);
        if (!error) {
            openAndQuit(current->destination);
            return true;
        }
        qCWarning(Log::app).noquote() << "install: could not move to" << current->destination << ":" << *error;
        showAlert(text("%1 앱을 옮기지 못했습니다").arg(AppIdentity::productName()),
                  *error + QStringLiteral("\n\n") + text("파일 관리자에서 응용 프로그램 폴더로 직접 옮겨 주세요."));
    } else if (offer.kind == InstallOffer::Kind::replace && !RunningCopies::inFolder(current->destination).isEmpty()) {
        // The hand-over that follows switches to the running copy.
        qCInfo(Log::app) << "install: replacement declined, switching to the running copy in the Applications folder";
        return false;
    }
    // Reached after a failed move or a plain refusal: the app that was in front before the panel
    // gets the focus back.
    FocusRestorer::shared().restore();
    return false;
}

} // namespace kivano::InstallMover
