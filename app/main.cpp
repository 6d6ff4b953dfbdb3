#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "app/store/FocusRestorer.h"
#include "app/store/LocalizationTable.h"
#include "app/store/Settings.h"
#include "app/store/SingleInstance.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"

#include <QApplication>

int main(int argc, char** argv)
{
    kivano::Log::install();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(kivano::Bundle::name());
    QApplication::setApplicationVersion(kivano::Bundle::shortVersion());
    const auto& settings = kivano::Settings::shared();
    kivano::LocalizationTable::install(settings.appLanguage().localizationFor(settings.systemLanguages()));
    kivano::SingleInstance::claim(kivano::Bundle::identifier());
    kivano::FocusRestorer::shared().startTrackingOtherApps();
    const auto& store = kivano::CaptureStore::shared();
    kivano::StackController::shared().reload(false);
    qCInfo(kivano::Log::app).noquote() << QStringLiteral("launch: %1 %2 (%3), captures=%4")
                                              .arg(kivano::Bundle::identifier(), kivano::Bundle::shortVersion(),
                                                   kivano::Bundle::version())
                                              .arg(store.items().size());
    return app.exec();
}
