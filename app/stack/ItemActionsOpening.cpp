#include "app/stack/ItemActions.h"

#include "app/store/ActiveScreen.h"
#include "app/store/CaptureStore.h"
#include "platform/log/Log.h"

#include <QCoreApplication>

namespace kivano {

// The route decides the Quick Look preview after opening, which the program does not have yet.
QList<CaptureItem> ItemActions::openImages(const QList<QUrl>& urls, ImageImport::OpenRoute,
                                           const std::optional<QString>& sourceApp, bool reportsFailures)
{
    if (urls.isEmpty())
        return {};
    ActiveScreen::shared().noteActiveScreen();
    const ImageImport::Split split = ImageImport::split(int(urls.size()));
    QList<std::variant<CaptureItem, ImageImport::Failure>> results;
    for (const QUrl& url : urls.first(split.accepted)) {
        const auto imported = env_.store->importFile(url.toLocalFile(), sourceApp, true);
        if (imported)
            results.append(*imported);
        else
            results.append(imported.error());
    }
    const auto [opened, failures] = ImageImport::batch(results);
    qCInfo(Log::capture).noquote() << QStringLiteral("open images: opened=%1 failed=%2 skipped=%3 preview=0")
                                          .arg(opened.size())
                                          .arg(failures.size())
                                          .arg(split.skipped);
    if (reportsFailures)
        showOpenFailures(failures, split.skipped);
    return opened;
}

void ItemActions::showOpenFailures(const QList<ImageImport::Failure>& failures, int skipped)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("ItemActions", text); };
    QString text;
    if (skipped > 0)
        text = tr("한 번에 %1장까지 엽니다. %2장은 열지 않았습니다")
                   .arg(ImageImport::maxFilesPerOpen)
                   .arg(skipped + failures.size());
    else if (failures.size() >= 2)
        text = tr("이미지 %1장을 열지 못했습니다").arg(failures.size());
    else if (failures.size() == 1 && failures.first() == ImageImport::Failure::unsupported)
        text = tr("이미지 파일이 아니라서 열지 못했습니다");
    else if (failures.size() == 1 && failures.first() == ImageImport::Failure::tooLarge)
        text = tr("%1 MiB가 넘는 이미지는 열 수 없습니다").arg(ImageImport::maxFileMiB);
    else if (failures.size() == 1)
        text = tr("이미지를 열지 못했습니다");
    if (!text.isEmpty())
        env_.toast(text, QStringLiteral("exclamationmark.triangle.fill"), 3.0);
}

} // namespace kivano
