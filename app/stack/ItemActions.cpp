/*
 * Carries out the user's actions on a stored capture: the capture is looked up in the store by id,
 * its file path is worked out, and the file goes to the clipboard, an export folder, the desktop
 * or a drag. Success and failure reach the user through the environment's toast callback. Folder
 * exports run on the global thread pool, and their continuations return to this object's thread,
 * where toasts are shown and the store is asked to close captures. Copying and folder exports
 * share one rule for whether a capture leaves the stack afterwards.
 */
#include "app/stack/ItemActions.h"

#include "app/stack/ExportCopier.h"
#include "app/store/CaptureStore.h"
#include "core/store/ClipboardContent.h"
#include "platform/pasteboard/Clipboard.h"
#include "platform/process/PerApplication.h"
#include "platform/workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace kivano {

namespace {

const QString kFailureSymbol = QStringLiteral("exclamationmark.triangle.fill");
const QString kSavedSymbol = QStringLiteral("square.and.arrow.down.fill");
constexpr double kShort = 1.6;
constexpr double kLong = 3;

// Gives no value both when the file cannot be opened and when its bytes are rejected, so callers
// show one message for either. The suffix goes along with the bytes, so renaming a file to another
// extension can change how it is read.
std::optional<ClipboardContent> readContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto content = ClipboardContent::fromFile(file.readAll(), QFileInfo(path).suffix());
    if (!content)
        return std::nullopt;
    return *content;
}

QString folderName(const QString& folder)
{
    // cleanPath drops a trailing slash first: "/home/u/Shots/" gives "Shots", where fileName()
    // alone would give an empty name.
    return QFileInfo(QDir::cleanPath(folder)).fileName();
}

} // namespace

ItemActions& ItemActions::shared()
{
    return PerApplication::object<ItemActions>();
}

// The branches are tried in order, and an unset callback makes its branch fail rather than end the
// search. Text without a preview callback therefore goes on to the isMedia test.
void ItemActions::edit(const QUuid& id)
{
    const auto item = env_.store->item(id);
    if (!item)
        return;
    if (item->kind() == CaptureItem::Kind::image && env_.openEditor)
        env_.openEditor(id);
    else if (item->isTextual() && env_.preview)
        env_.preview(id);
    else if (item->isMedia())
        trim(id);
}

// No member is checked here. The optional callbacks, such as openEditor, preview and pin, are
// tested before each call, but the store, toast, exportFolder, closeAfterUse and modifiers are
// used directly and must be set: calling an empty std::function throws.
ItemActions::ItemActions(Environment environment)
    : env_(std::move(environment))
{
}

QString ItemActions::filePath(const CaptureItem& item) const
{
    return env_.store->files().fileURL(item);
}

// Reads the setting and the keyboard at the moment of the call, so ask before starting slow work.
// With closeAfter false neither callback is called.
bool ItemActions::closesAfterUse(bool closeAfter) const
{
    return closeAfter && env_.closeAfterUse() && !(env_.modifiers() & Qt::AltModifier);
}

// On false the user has already been told why, so callers must not add a toast of their own.
bool ItemActions::copyToClipboard(const CaptureItem& item)
{
    const QString path = filePath(item);
    const QUrl url = QUrl::fromLocalFile(path);
    switch (item.kind()) {
    case CaptureItem::Kind::image:
    case CaptureItem::Kind::gif: {
        QFile file(path);
        // Without its bytes the clipboard would hold a link to nothing: a failure, not a copy.
        if (!file.open(QIODevice::ReadOnly)) {
            env_.toast(tr("클립보드에 복사하지 못했습니다"), kFailureSymbol, kShort);
            return false;
        }
        Clipboard::copyImageFile(url, file.readAll(), *env_.clipboard);
        return true;
    }
    case CaptureItem::Kind::video:
        Clipboard::copyFiles({url}, *env_.clipboard);
        return true;
    case CaptureItem::Kind::text:
    case CaptureItem::Kind::link:
        // Text and links leave the switch for the shared path below, which puts the parsed content
        // on the clipboard instead of the file.
        break;
    }
    const auto content = readContent(path);
    if (!content) {
        env_.toast(tr("내용을 읽지 못했습니다"), kFailureSymbol, kShort);
        return false;
    }
    if (!Clipboard::copyContent(*content, *env_.clipboard)) {
        env_.toast(tr("클립보드에 복사하지 못했습니다"), kFailureSymbol, kShort);
        return false;
    }
    return true;
}

void ItemActions::copy(const QUuid& id, bool closeAfter)
{
    const auto item = env_.store->item(id);
    // A failed copy ends here without closing, so the capture stays where it was.
    if (!item || !copyToClipboard(*item))
        return;
    env_.toast(tr("클립보드에 복사했습니다"), QStringLiteral("doc.on.doc.fill"), kShort);
    if (closesAfterUse(closeAfter))
        env_.store->close(id);
}

void ItemActions::toastSaveFailure(const QString& error)
{
    env_.toast(tr("저장하지 못했습니다: %1").arg(error), kFailureSymbol, kLong);
}

void ItemActions::save(const QUuid& id, bool closeAfter)
{
    const auto item = env_.store->item(id);
    if (!item)
        return;
    const QString folder = env_.exportFolder();
    const bool closing = closesAfterUse(closeAfter); // decided now: letting go of Alt later changes nothing
    // The path is resolved before the work starts, so the worker gets plain values and never
    // touches the store.
    const QList<ExportCopier::Entry> entries{{id, filePath(*item)}};
    // Passing `this` as the context brings the continuation back to this object's thread, and
    // drops it if the object is destroyed first.
    QtConcurrent::run(QThreadPool::globalInstance(), [entries, folder] { return ExportCopier::saveCopies(entries, folder); })
        .then(this, [this, id, folder, closing](const ExportCopier::Outcome& outcome) {
            if (outcome.error) {
                toastSaveFailure(*outcome.error);
                return;
            }
            env_.toast(tr("%1에 저장했습니다").arg(folderName(folder)), kSavedSymbol, kShort);
            if (closing)
                env_.store->close(id);
        });
}

// Expects closeAfter to be the final decision: neither the setting nor Alt is asked again here.
// The toast counts what was really saved, not the length of `items`.
void ItemActions::saveItems(const QList<CaptureItem>& items, bool closeAfter)
{
    if (items.isEmpty())
        return;
    QList<ExportCopier::Entry> entries;
    for (const CaptureItem& item : items)
        entries.append({item.id, filePath(item)});
    const QString folder = env_.exportFolder();
    QtConcurrent::run(QThreadPool::globalInstance(), [entries, folder] { return ExportCopier::saveCopies(entries, folder); })
        .then(this, [this, folder, closeAfter](const ExportCopier::Outcome& outcome) {
            if (outcome.error)
                toastSaveFailure(*outcome.error);
            else
                env_.toast(tr("%1개를 %2에 저장했습니다").arg(outcome.saved.size()).arg(folderName(folder)),
                           kSavedSymbol, kShort);
            // Copies made before a failure stay saved, so their captures close too.
            if (closeAfter && !outcome.saved.isEmpty())
                env_.store->close(outcome.saved);
        });
}

// Identifiers whose capture is gone are skipped without a word, and if none is left saveItems
// returns with no toast. An identifier listed twice is exported twice.
void ItemActions::save(const QList<QUuid>& ids)
{
    QList<CaptureItem> items;
    for (const QUuid& id : ids) {
        if (const auto item = env_.store->item(id))
            items.append(*item);
    }
    saveItems(items, false);
}

void ItemActions::saveAll()
{
    // The closing rule is evaluated as an argument, so it is settled before the first file is
    // copied.
    saveItems(env_.store->stackItems(), closesAfterUse(true));
}

void ItemActions::saveAs(const QUuid& id)
{
    const auto item = env_.store->item(id);
    if (!item)
        return;
    const QString target = env_.chooseSaveLocation(item->fileName, env_.exportFolder());
    if (target.isEmpty())
        return;
    // Runs on the calling thread, unlike the folder exports, and leaves the capture open whatever
    // the result.
    const ExportCopier::ReplaceOutcome outcome = ExportCopier::replaceWithCopy(filePath(*item), target);
    // There are three endings: no result is a failure with its error text, `copied` is confirmed,
    // and any other result passes in silence.
    if (!outcome.result)
        toastSaveFailure(outcome.error);
    else if (*outcome.result == ExportCopier::Replaced::copied)
        env_.toast(tr("저장했습니다"), kSavedSymbol, kShort);
}

void ItemActions::close(const QList<QUuid>& ids)
{
    // Walking the stack instead of `ids` sets the order, drops captures that are not on it and
    // removes duplicates. With A, B, C on the stack, the ids C, A, A, X close A and then C.
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    QList<QUuid> closing;
    for (const CaptureItem& item : env_.store->stackItems()) {
        if (wanted.contains(item.id))
            closing.append(item.id);
    }
    env_.store->close(closing);
}

void ItemActions::reveal(const QUuid& id)
{
    if (const auto item = env_.store->item(id))
        Workspace::reveal(filePath(*item));
}

void ItemActions::open(const QUuid& id)
{
    if (const auto item = env_.store->item(id))
        Workspace::open(filePath(*item));
}

void ItemActions::openInQuickTime(const QUuid& id)
{
    // The default application of a video file is the desktop's video player.
    open(id);
}

// A null result means there is nothing to drag, so the caller has to test for it.
std::unique_ptr<QMimeData> ItemActions::draggingWriter(const CaptureItem& item)
{
    const QString path = filePath(item);
    auto data = std::make_unique<QMimeData>();
    if (!item.isTextual()) {
        data->setUrls({QUrl::fromLocalFile(path)});
        return data;
    }
    const auto content = readContent(path);
    if (!content) {
        env_.toast(tr("내용을 읽지 못했습니다"), kFailureSymbol, kShort);
        return nullptr;
    }
    data->setText(content->value());
    // The kind comes from the parsed file, not from the capture. A link carries both text and URL,
    // so drop targets that take either one can use it.
    if (content->kind() == ClipboardContent::Kind::link)
        data->setUrls({QUrl(content->value())});
    return data;
}

// A missing capture gives false without a toast; only a capture of the wrong kind shows `message`.
// Callers can simply stop on false.
bool ItemActions::requireImage(const QUuid& id, const QString& message)
{
    const auto item = env_.store->item(id);
    if (!item)
        return false;
    if (item->isImage())
        return true;
    env_.toast(message, QStringLiteral("film"), kShort);
    return false;
}

} // namespace kivano
