/*
 * Brings images and clipboard content in as new captures. Files named by the caller and files
 * picked in the panel both go through openImages, which limits the batch, imports it, reports
 * failures and decides on the preview. Clipboard content goes to the store's intake directly and
 * reports through its own error mapping, which hands image failures back to the shared message.
 * The screen in use is noted before an import, and the panel remembers the front application so
 * that focus can return to it.
 */
#include "app/stack/ItemActions.h"

#include "app/services/ActiveScreen.h"
#include "app/store/CaptureStore.h"
#include "app/services/FocusRestorer.h"
#include "platform/log/Log.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>

namespace kivano {

namespace {

// Where the open panel starts: the user's pictures, or the home folder when there are none.
QString picturesFolder()
{
    // The standard location can name a folder that was never created, hence the exists() test as
    // well as the empty one.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

} // namespace

// Second launches and files named on the command line count as the program being active: on
// X11 nothing activates the program a file is opened with, so only the busy rule holds back the
// preview.
QList<CaptureItem> ItemActions::openImages(const QList<QUrl>& urls, ImageImport::OpenRoute route,
                                           const std::optional<QString>& sourceApp, bool reportsFailures)
{
    // A cancelled panel arrives here as an empty list and must leave no trace: no screen noted, no
    // toast.
    if (urls.isEmpty())
        return {};
    ActiveScreen::shared().noteActiveScreen();
    // Only the first `accepted` URLs are imported; the rest are merely counted. With a limit of
    // 20, 25 URLs give 20 accepted and 5 skipped.
    const ImageImport::Split split = ImageImport::split(int(urls.size()));
    QStringList paths;
    for (const QUrl& url : urls.first(split.accepted))
        paths << url.toLocalFile();
    // Successes and failures share one list in file order, which batch() then separates.
    QList<std::variant<CaptureItem, ImageImport::Failure>> results;
    for (const auto& imported : env_.store->intake().importFiles(paths, sourceApp, true)) {
        if (imported)
            results.append(*imported);
        else
            results.append(imported.error());
    }
    const auto [opened, failures] = ImageImport::batch(results);
    // An unset isBusy counts as not busy.
    const bool busy = env_.isBusy && env_.isBusy();
    // The callback is tested here as part of the decision, so the log line tells whether a preview
    // really follows and the call below needs no check.
    const bool preview = ImageImport::previewsAfterOpening(route, int(opened.size()), busy) && env_.previewOpened;
    qCInfo(Log::capture).noquote() << QStringLiteral("open images: opened=%1 failed=%2 skipped=%3 preview=%4")
                                          .arg(opened.size())
                                          .arg(failures.size())
                                          .arg(split.skipped)
                                          .arg(int(preview));
    if (reportsFailures)
        showOpenFailures(failures, split.skipped);
    if (preview) {
        // Has to happen before the preview is shown, while the other application can still be told
        // apart as the last one in use.
        if (route == ImageImport::OpenRoute::finder)
            FocusRestorer::shared().rememberLastOtherApp();
        env_.previewOpened(opened);
    }
    return opened;
}

void ItemActions::waitForStoredCopies()
{
    env_.store->intake().waitForSyncs();
}

// The first matching case wins, so a batch over the limit gets only the limit message. Failures
// are added to its count: 5 skipped and 2 failed read as 7 not opened. A specific reason is given
// only for a lone failure, and with nothing skipped or failed no toast appears.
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

void ItemActions::openImagePanel()
{
    // Done before the panel can take the focus, also when an open panel is only brought forward.
    FocusRestorer::shared().rememberFrontmostApp();
    // The QPointer turns null when the dialog is deleted, so a stale panel is never raised.
    if (openPanel_) {
        openPanel_->raise();
        openPanel_->activateWindow();
        return;
    }
    // The filter follows the importer's own format list, so a format added there shows up here.
    // Extensions png and jpg become "*.png *.jpg".
    QStringList patterns;
    for (const ImageImport::Format& format : ImageImport::formats()) {
        for (const QString& extension : format.extensions)
            patterns << QStringLiteral("*.") + extension;
    }
    auto* panel = new QFileDialog(nullptr, QCoreApplication::translate("ItemActions", "이미지 열기"), picturesFolder());
    // Qt's own dialog, which has room for the message above its buttons.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilter(QCoreApplication::translate("ItemActions", "이미지 (%1)").arg(patterns.join(' ')));
    panel->setLabelText(QFileDialog::Accept, QCoreApplication::translate("ItemActions", "열기"));
    auto* message = new QLabel(
        QCoreApplication::translate("ItemActions", "스택에 카드로 열 이미지를 고르세요. 원본 파일은 바뀌지 않습니다."), panel);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    // rowCount() is the first free row, and the label spans all columns. The cast is checked
    // because the dialog's layout class is Qt's internal choice.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QList<QUrl> chosen = result == QDialog::Accepted ? panel->selectedUrls() : QList<QUrl>{};
        // Cleared by hand because deletion on close comes later; until then a new request would
        // raise the panel that is just closing.
        openPanel_.clear();
        openImages(chosen, ImageImport::OpenRoute::menu, QCoreApplication::translate("ItemActions", "파일"), true);
        // The preview of what was opened keeps the program in front.
        if (!(env_.previewShowing && env_.previewShowing()))
            FocusRestorer::shared().restoreIfNoWindows(panel);
    });
    openPanel_ = panel;
    // open() returns at once, so the choice arrives only through the finished handler above.
    panel->open();
}

void ItemActions::addClipboard()
{
    ActiveScreen::shared().noteActiveScreen();
    const QMimeData* offer = env_.clipboard ? env_.clipboard->mimeData() : nullptr;
    // Stands in when there is no clipboard or it offers no data, so that case takes the same error
    // path as any other content that cannot be added.
    const QMimeData empty;
    // An image arrives once it is encoded; anything else before this returns.
    env_.store->intake().addFromPasteboard(offer ? *offer : empty, [self = QPointer(this)](const auto& added) {
        if (self && !added)
            self->toastPasteFailure(added.error());
    });
}

// Tries the alternatives of the error one by one, each branch returning. The closing std::get
// relies on FileError being the only one left and throws otherwise, so a new alternative needs its
// branch before it.
void ItemActions::toastPasteFailure(const CaptureIntake::AddError& error)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("ItemActions", text); };
    const QString clip = QStringLiteral("doc.on.clipboard");
    const QString warning = QStringLiteral("exclamationmark.triangle.fill");
    if (const auto* content = std::get_if<ClipboardContent::ContentError>(&error)) {
        if (*content == ClipboardContent::ContentError::empty)
            return env_.toast(tr("클립보드에 내용이 없습니다"), clip, 1.6);
        if (*content == ClipboardContent::ContentError::tooLarge)
            return env_.toast(tr("텍스트는 5 MiB까지 추가할 수 있습니다"), clip, 3.0);
        return env_.toast(tr("클립보드를 추가하지 못했습니다: %1").arg(tr("내용을 읽지 못했습니다")), warning, 3.0);
    }
    if (const auto* input = std::get_if<Clipboard::InputError>(&error)) {
        if (*input == Clipboard::InputError::unsupported)
            return env_.toast(tr("클립보드에 이미지·텍스트·웹 링크가 없습니다"), clip, 3.0);
        return env_.toast(tr("클립보드를 추가하지 못했습니다: %1").arg(tr("이미지를 읽지 못했습니다")), warning, 3.0);
    }
    // One failure with nothing skipped makes showOpenFailures pick the message for that exact
    // reason.
    if (const auto* failure = std::get_if<ImageImport::Failure>(&error))
        return showOpenFailures({*failure}, 0);
    const auto& file = std::get<FileError>(error);
    env_.toast(tr("클립보드를 추가하지 못했습니다: %1").arg(file.description), warning, 3.0);
}

} // namespace kivano
