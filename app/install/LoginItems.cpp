/*
 * Keeps the program's autostart entry: writes, removes and reads it, and points it to a new place
 * after a move. entryText() and entryProgram() are the two directions of one format, so a change
 * to the Exec line has to be made in both. status() trusts no stored flag and goes by the file, so
 * edits by the user or the desktop count. Registering also leaves a note in the LoginItemRecord.
 */
#include "app/install/LoginItems.h"

#include "app/services/Toast.h"
#include "core/install/DesktopEntry.h"
#include "platform/bundle/AppFolder.h"
#include "platform/bundle/AppIdentity.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaultsAccess.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/files/SafeRemove.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/process/PerApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivano {

namespace {

const char kVariable[] = "KIVANO_LAUNCHED_AS_LOGIN_ITEM=1";
constexpr qint64 kMaxEntryBytes = 64 * 1024;
// Mode 0644: the owner writes, everyone reads.
constexpr QFileDevice::Permissions kEntryPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Outside an app folder, the link under /proc is resolved to the real path of the running
// executable.
QString programPath()
{
    if (const auto folder = AppFolder::running())
        return AppFolder::executable(*folder);
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Either key is enough, and a missing key counts as on. The values are compared exactly, in lower
// case.
bool isSwitchedOff(const QHash<QString, QString>& keys)
{
    return keys.value(QStringLiteral("Hidden")) == QLatin1String("true")
        || keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
}

void reportFailure(const QString& reason)
{
    qCWarning(Log::app).noquote() << "login item:" << reason;
    Toast::show(QCoreApplication::translate("LoginItems", "로그인 항목 설정 실패: %1").arg(reason),
                QStringLiteral("exclamationmark.triangle.fill"), 3.0);
}

} // namespace

LoginItems& LoginItems::shared()
{
    return PerApplication::object<LoginItems>([] { return new LoginItems(UserDefaults::standard()); });
}

QString LoginItems::entryPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + Bundle::identifier() + QStringLiteral(".desktop");
}

QByteArray LoginItems::entryText(const QString& name, const QString& executable)
{
    // `env` sets the variable and then runs the program; LoginItemPrompts::noteLaunch() looks for
    // the value 1.
    const QString exec = DesktopEntry::execValue({QStringLiteral("env"), QString::fromLatin1(kVariable), executable});
    // A name on one line, whatever it holds.
    QString oneLine = name;
    // Backslashes go first; the other way round, the one put in for a line break would be doubled.
    oneLine.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    // Both values go in with one arg() call, so a "%2" inside the name is not taken for a
    // placeholder.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
        .arg(oneLine, exec)
        .toUtf8();
}

std::optional<QString> LoginItems::entryProgram(const QString& entryText)
{
    const auto arguments = DesktopEntry::execArguments(DesktopEntry::mainGroup(entryText).value(QStringLiteral("Exec")));
    if (!arguments)
        return std::nullopt;
    qsizetype i = 0;
    // Steps over `env` and its assignments: for env, KIVANO_LAUNCHED_AS_LOGIN_ITEM=1,
    // /opt/kivano/bin/kivano the index goes 0, 1, 2 and the path is returned. An Exec without
    // `env` gives its first argument.
    if (i < arguments->size() && arguments->at(i) == QLatin1String("env")) {
        ++i;
        while (i < arguments->size() && arguments->at(i).contains(QLatin1Char('=')))
            ++i;
    }
    if (i >= arguments->size())
        return std::nullopt;
    return arguments->at(i);
}

LoginItemStatus LoginItems::status() const
{
    const auto data = RegularFile::read(entryPath(), kMaxEntryBytes);
    // A failed read counts as no entry.
    if (!data)
        return LoginItemStatus::notRegistered;
    const QString text = QString::fromUtf8(*data);
    if (isSwitchedOff(DesktopEntry::mainGroup(text)))
        return LoginItemStatus::notRegistered;
    const auto program = entryProgram(text);
    // Directories can pass isExecutable() too, hence isFile().
    if (!program || !QFileInfo(*program).isExecutable() || !QFileInfo(*program).isFile())
        return LoginItemStatus::notFound;
    return LoginItemStatus::enabled;
}

bool LoginItems::set(bool on)
{
    const QString path = entryPath();
    if (!on) {
        const auto removed = SafeRemove::removeTree(path);
        if (removed)
            return true;
        reportFailure(removed.error().text());
        return false;
    }
    auto written = SafeFile::makeSharedFolder(QFileInfo(path).path());
    // Replaces the whole entry, so registering also turns a switched-off one back on and renews
    // the program's path.
    if (written)
        written = SafeFile::atomicWrite(path, entryText(AppIdentity::productName(), programPath()), kEntryPermissions);
    if (!written) {
        reportFailure(written.error().text());
        return false;
    }
    // Reached only after a successful write, so a failed attempt leaves no note.
    UserDefaultsAccess defaults(defaults_);
    LoginItemRecord record = LoginItemRecord::read(defaults);
    record.registeredByApp = true;
    record.save(defaults);
    return true;
}

bool LoginItems::follow(const QString& from, const QString& to)
{
    const auto data = RegularFile::read(entryPath(), kMaxEntryBytes);
    if (!data)
        return true;
    const QString text = QString::fromUtf8(*data);
    // An entry that names another program or none differs from `from` and is left alone; that is
    // no failure, so the result is true.
    if (isSwitchedOff(DesktopEntry::mainGroup(text)) || entryProgram(text) != from)
        return true;
    const auto written = SafeFile::atomicWrite(entryPath(), entryText(AppIdentity::productName(), to), kEntryPermissions);
    if (written)
        return true;
    qCWarning(Log::app).noquote() << "login item: not moved along:" << written.error().text();
    return false;
}

bool LoginItems::opensAtLogin() const
{
    return status() == LoginItemStatus::enabled;
}

void LoginItems::setOpensAtLogin(bool on)
{
    set(on);
    // Posted after a failure too, so that the switch goes back to what status() says.
    NotificationCenter::defaultCenter().post(Notifications::settingsDidChange);
}

} // namespace kivano
