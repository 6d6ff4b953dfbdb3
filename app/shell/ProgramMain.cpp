// The program module's one exported function (every other symbol stays inside the module).
#include "app/install/LoginItemPrompts.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ProcessEntry.h"
#include "app/shell/ProgramLaunch.h"
#include "app/shell/ProgramObjects.h"
#include "app/services/BusyState.h"
#include "app/services/LocalizationTable.h"
#include "app/services/Settings.h"
#include "platform/bundle/Bundle.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/module/MediaModule.h"
#include "platform/module/ModuleFiles.h"
#include "platform/module/ProgramModule.h"
#include "platform/windows/WindowManagerMessages.h"
#include "platform/x11/X11.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace kivano {

int ProcessEntry::launch(int argc, char** argv)
{
    return launch(argc, argv, {});
}

int ProcessEntry::launch(int argc, char** argv, Holds holds)
{
    if (const auto problem = X11::displayProblem()) {
        std::fprintf(stderr, "%s %s\n", qPrintable(Bundle::name()), qPrintable(*problem));
        return 1;
    }

    // Every media call goes to the media module, loaded on the first one.
    MediaCalls& media = MediaModule::calls();
    // Made before the application, it outlives every object the application makes.
    BusyState busy;
    ProgramObjects::makeFrom({media, busy, std::move(holds.capture)});
    // Items handed over are files and URLs, never options for Qt.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(Bundle::name());
    QApplication::setApplicationVersion(Bundle::shortVersion());
    WindowManagerMessages::dropUnknownToQt();
    const Settings& settings = Settings::shared();
    LocalizationTable::install(settings.appLanguage().localizationFor(settings.systemLanguages()));
    LoginItemPrompts loginItemPrompts(LoginItemPrompts::Environment::standard(busy));
    ShellServices services = ShellServices::standard(loginItemPrompts, busy, media);
    services.desktop.holdsHandedOverItems = holds.handedOverItems;
    AppDelegate delegate(std::move(services), HotKeyCenter::shared(), busy);
    if (const QList<QUrl> items = handedItems(argc, argv); !items.isEmpty())
        delegate.openURLs(items);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    app.exec();
    return 0;
}

} // namespace kivano

extern "C" __attribute__((visibility("default"))) const kivano::ProgramEntry* kivano_program_entry()
{
    static const kivano::ProgramEntry entry{kivano::ModuleFiles::kBuild, &kivano::ProcessEntry::launch};
    return &entry;
}
