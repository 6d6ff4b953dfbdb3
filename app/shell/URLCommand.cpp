/*
 * Runs a command that arrives as a URL. The control path starts in handle(), which checks the
 * scheme and settles consent, then goes to perform(), either at once or later from the consent
 * answer. perform() looks up the lower-cased host in one static table of actions and hands the
 * chosen one the hooks and the URL's query items. The actions keep no state of their own: they
 * read the recording phase and the stack through the hooks when they run, so the same command can
 * do different things at different moments.
 */
#include "app/shell/URLCommand.h"

#include "core/shell/URLCommandConsent.h"
#include "core/shell/URLCommandParameters.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

namespace kivano::URLCommand {

namespace {

namespace P = URLCommandParameters;
using Phase = RecordingController::Phase;

// These are free functions with no QObject class to lend its tr, so the translation context is
// named by hand.
QString tr(const char* text)
{
    return QCoreApplication::translate("URLCommand", text);
}

// A URL with a valid region only prepares a recording of that region, and only from idle with
// screen permission. In any other phase it does nothing, rather than falling through to the switch
// below and stopping or cancelling a recording.
void recordScreen(const Hooks& s, const QList<P::Item>& items)
{
    if (const auto region = P::region(items, s.capture.screenHeights())) {
        if (s.recording.recordingPhase() == Phase::idle && s.capture.ensureScreenPermission())
            s.recording.prepareRecording(region->displayIndex, region->rect, std::nullopt);
        return;
    }
    // Without a region the command takes the next step from wherever the recording stands: idle
    // opens the capture, preparing starts the countdown, and a repeat during the countdown cancels
    // it. Starting and finishing are passing phases, so a command that lands in them is dropped.
    switch (s.recording.recordingPhase()) {
    case Phase::idle:
        return s.capture.capture(CaptureMode::recording);
    case Phase::preparing:
        return s.recording.beginCountdown();
    case Phase::countdown:
        return s.recording.cancelRecording();
    case Phase::recording:
    case Phase::paused:
        return s.recording.stopRecording();
    case Phase::starting:
    case Phase::finishing:
        return;
    }
}

// The file a "path" names, imported on the given route. A path that is not absolute after the
// home folder is expanded would be read against our own working folder: it counts as unreadable.
QList<CaptureItem> importPath(const Hooks& s, const QString& value, ImageImport::OpenRoute route)
{
    const auto path = P::filePath(value, QDir::homePath());
    if (!path) {
        // The failure is reported here and the empty list tells the caller there is nothing to go
        // on with, so callers show no message of their own.
        s.stack.reportImportFailure(ImageImport::Failure::unreadable);
        return {};
    }
    return s.stack.importImages({QUrl::fromLocalFile(*path)}, route, QStringLiteral("URL"));
}

void add(const Hooks& s, const QList<P::Item>& items)
{
    if (const auto path = P::value(items, QStringLiteral("path")))
        importPath(s, *path, ImageImport::OpenRoute::urlAdd);
}

// A "path" decides alone: if its import fails, the command ends there and does not turn to the
// stack. Without one the stack is searched from its end, so for image A, image B, video C the
// editor opens on B.
void annotate(const Hooks& s, const QList<P::Item>& items)
{
    if (const auto path = P::value(items, QStringLiteral("path"))) {
        const QList<CaptureItem> opened = importPath(s, *path, ImageImport::OpenRoute::urlAnnotate);
        if (!opened.isEmpty())
            s.stack.edit(opened.first().id);
        return;
    }
    const QList<CaptureItem> stack = s.stack.stackItems();
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (it->isImage())
            return s.stack.edit(it->id);
    }
    s.windows.toast(tr("편집할 캡처가 없습니다"), QStringLiteral("pencil"), 1.6);
}

// Walks the stack from its end like annotate(), but picks the first item the stack says it can
// trim. Both commands open their item through the same edit hook.
void trim(const Hooks& s)
{
    const QList<CaptureItem> stack = s.stack.stackItems();
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (s.stack.canTrim(*it))
            return s.stack.edit(it->id);
    }
    s.windows.toast(tr("다듬을 동영상이 없습니다"), QStringLiteral("film"), 1.6);
}

// A section the settings window has; none keeps the one it shows.
std::optional<SettingsSection> settingsSection(const QList<P::Item>& items)
{
    const auto section = P::value(items, QStringLiteral("section"));
    return section ? SettingsSections::fromRawValue(*section) : std::nullopt;
}

void restore(const Hooks& s)
{
    if (!s.store.restoreLastClosed())
        s.windows.toast(tr("복원할 항목이 없습니다"), QStringLiteral("tray"), 1.6);
}

using Action = std::function<void(const Hooks&, const QList<P::Item>&)>;

// The mode is captured by value because the action stays in the static table long after this call
// has returned.
Action capturing(CaptureMode mode)
{
    return [mode](const Hooks& s, const QList<P::Item>&) { s.capture.capture(mode); };
}

// A hook of one of the shell's groups.
template <typename Group>
Action calling(Group Hooks::*group, std::function<void()> Group::*member)
{
    // Only the two member pointers are stored, and they are applied to the hooks passed with each
    // call, so one table serves every Hooks object. The hook must be set: calling an empty
    // std::function throws.
    return [group, member](const Hooks& s, const QList<P::Item>&) { ((s.*group).*member)(); };
}

const QHash<QString, Action>& actions()
{
    // Built once, on first use. Keys must be written in lower case, since command() lower-cases
    // the host before the lookup and a key with a capital would never match.
    static const QHash<QString, Action> table = {
        {"capture-area", capturing(CaptureMode::area)},
        {"capture-window", capturing(CaptureMode::window)},
        {"capture-fullscreen", capturing(CaptureMode::fullscreen)},
        {"capture-text", capturing(CaptureMode::text)},
        {"capture-previous-area", capturing(CaptureMode::previousArea)},
        {"self-timer", capturing(CaptureMode::selfTimer)},
        {"scrolling-capture", capturing(CaptureMode::scrolling)},
        {"record-screen", &recordScreen},
        {"start-recording", calling(&Hooks::recording, &RecordingHooks::beginCountdown)},
        {"stop-recording", calling(&Hooks::recording, &RecordingHooks::stopRecording)},
        {"pause-recording", calling(&Hooks::recording, &RecordingHooks::togglePause)},
        {"cancel-recording", calling(&Hooks::recording, &RecordingHooks::cancelRecording)},
        {"add", &add},
        {"annotate", &annotate},
        {"trim", [](const Hooks& s, const QList<P::Item>&) { trim(s); }},
        {"add-clipboard", calling(&Hooks::stack, &StackHooks::addClipboard)},
        {"open-history", calling(&Hooks::windows, &WindowHooks::showHistory)},
        {"settings",
         [](const Hooks& s, const QList<P::Item>& items) {
             s.windows.showSettings(settingsSection(items));
         }},
        {"restore", [](const Hooks& s, const QList<P::Item>&) { restore(s); }},
        {"close-all", calling(&Hooks::store, &StoreHooks::closeAll)},
        {"toggle-stack", calling(&Hooks::stack, &StackHooks::toggleStack)},
        {"toggle-desktop-icons", calling(&Hooks::capture, &CaptureHooks::toggleDesktopIcons)},
        {"menu", calling(&Hooks::windows, &WindowHooks::popUpStatusMenu)},
    };
    return table;
}

void perform(const QUrl& url, const Hooks& s)
{
    const QString name = command(url);
    qCInfo(Log::app).noquote() << "url command:" << name;
    const auto it = actions().constFind(name);
    if (it == actions().constEnd())
        return s.windows.toast(tr("알 수 없는 명령: %1").arg(name), QStringLiteral("questionmark.circle"), 1.6);
    it.value()(s, P::items(url));
}

} // namespace

QString command(const QUrl& url)
{
    return url.host(QUrl::FullyDecoded).toLower();
}

void handle(const QUrl& url, const Hooks& s)
{
    // This comes before any logging or toast, so a URL that is not accepted leaves no sign that it
    // arrived.
    if (!s.settings.channel.acceptsCommandURL(url))
        return;
    const QString name = command(url);
    const bool preparing = s.recording.recordingPhase() == Phase::preparing;
    // Consent depends on the command, on the names of its parameters (not their values) and on
    // whether a recording is being prepared. The remembered permissions are read only when consent
    // is required.
    if (!URLCommandConsent::requiresConsent(name, P::names(P::items(url)), preparing)
        || URLCommandConsent::isAllowed(name, s.settings.allowedURLCommands()))
        return perform(url, s);
    qCInfo(Log::app).noquote() << "url command needs consent:" << name;
    // The answer comes later: the commands keep their own copy of the hooks.
    const bool asked = s.windows.askConsent(name, url, [url, s, name](bool allow, bool remember) {
        if (!allow)
            return;
        // The list is read again at the moment of the answer, so a permission stored while the
        // question was open is kept and the new one is added to it. A denial returns above and
        // stores nothing.
        if (remember)
            s.settings.setAllowedURLCommands(URLCommandConsent::allowing(name, s.settings.allowedURLCommands()));
        perform(url, s);
    });
    // The command is dropped, not queued: its sender has to send it again once the open question
    // is answered.
    if (!asked)
        qCInfo(Log::app).noquote() << "url command ignored while another consent is open:" << name;
}

} // namespace kivano::URLCommand
