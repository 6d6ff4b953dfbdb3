/*
 * Runs one browsing session at a time over items_, with the position held by the preview panel.
 * The show() overloads and update() set the list, the start index and where browsing began; show()
 * then goes through present(), which creates the panel once and reuses it. The panel gets attach()
 * and detach() as callbacks, and asks this object for files, frames and images through the data
 * source methods. detach() ends the session: it drops the edit button and link files, tells the
 * source, and decides who gets the focus. Editing from full screen first waits in pendingEdit_ for
 * the window to return.
 */
#include "app/stack/QuickLookController.h"


#include "app/services/FocusRestorer.h"
#include "app/stack/QuickLookEditPanel.h"
#include "app/store/CaptureStore.h"
#include "core/store/ClipboardContent.h"
#include "platform/files/PrivateTemp.h"
#include "platform/files/SafeFile.h"
#include "platform/files/SafeRemove.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>

namespace kivano {

namespace {

const QString kFailureSymbol = QStringLiteral("exclamationmark.triangle.fill");
constexpr double kToastSeconds = 1.6;
const QString kLinkPreviewPrefix = QStringLiteral("Kivano-LinkPreview-");

// Makes two spellings of a path comparable: "/a/b/../c.png" becomes "/a/c.png". The clean-up is
// textual, so symbolic links are not resolved.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QuickLookController::QuickLookController(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment))
{
}

QuickLookController::~QuickLookController()
{
    // Deleted in the body, while the members its callbacks use still exist. A second
    // removeLinkPreviews() finds no folder and does nothing.
    delete panel_;
    removeLinkPreviews();
}

QuickLookController& QuickLookController::shared()
{
    return PerApplication::object<QuickLookController>();
}

bool QuickLookController::isActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void QuickLookController::setSource(QuickLookSource* source)
{
    source_ = source;
    // Watches the source's lifetime: once the object is destroyed, source() returns null instead
    // of the stale pointer. A source must therefore also be a QObject, or source() is null from
    // the start.
    sourceObject_ = dynamic_cast<QObject*>(source);
}

void QuickLookController::show(const QUuid& id)
{
    QList<CaptureItem> stack = env_.store->stackItems();
    // Indexes count in the reversed order: if the store gives a, b, c, the list is c, b, a and
    // clicking a starts at 2.
    std::reverse(stack.begin(), stack.end());
    const auto at = std::find_if(stack.cbegin(), stack.cend(), [&](const CaptureItem& item) { return item.id == id; });
    if (at != stack.cend()) {
        items_ = stack;
        startIndex_ = int(at - stack.cbegin());
    } else if (const auto item = env_.store->item(id)) {
        // A capture that has left the stack but is still in the store is shown alone. An unknown
        // id changes nothing, even in a session already open.
        items_ = {*item};
        startIndex_ = 0;
    } else {
        return;
    }
    setSource(nullptr);
    opensFromSource_ = false;
    showsOpenedBatch_ = false;
    present();
}

void QuickLookController::show(const QList<CaptureItem>& opened)
{
    if (opened.isEmpty())
        return;
    // The batch takes over a preview opened from a source, so that source is told now, while
    // items_ is still the list the panel's index refers to.
    if (opensFromSource_ && isShowing()) {
        if (QuickLookSource* from = source()) {
            const int index = panel_->currentIndex();
            from->quickLookDidClose(index >= 0 && index < items_.size() ? std::optional(items_[index].id)
                                                                        : std::nullopt);
        }
    }
    items_ = opened;
    startIndex_ = 0;
    setSource(nullptr);
    opensFromSource_ = false;
    showsOpenedBatch_ = true;
    present();
}

void QuickLookController::show(const QList<CaptureItem>& items, int startIndex, QuickLookSource* source)
{
    // Also refuses an empty list, for which no index is in range.
    if (startIndex < 0 || startIndex >= items.size())
        return;
    items_ = items;
    startIndex_ = startIndex;
    setSource(source);
    opensFromSource_ = true;
    showsOpenedBatch_ = false;
    present();
}

void QuickLookController::update(const QList<CaptureItem>& items, int startIndex, QuickLookSource* source)
{
    if (!isShowing() || startIndex < 0 || startIndex >= items.size())
        return;
    auto ids = [](const QList<CaptureItem>& list) {
        QList<QUuid> result;
        for (const CaptureItem& item : list)
            result.append(item.id);
        return result;
    };
    // Lists are compared by id and order. Moving the selection within the same list from the same
    // source only changes the index, without a reload.
    if (!(this->source() == source && ids(items) == ids(items_))) {
        items_ = items;
        setSource(source);
        opensFromSource_ = true;
        showsOpenedBatch_ = false;
        panel_->reloadData();
    }
    startIndex_ = startIndex;
    if (panel_->currentIndex() != startIndex)
        panel_->setCurrentIndex(startIndex);
    updateEditButton();
}

bool QuickLookController::isShowing() const
{
    return panel_ && panel_->isVisibleOrFullScreen();
}

bool QuickLookController::isShowing(const QuickLookSource* source) const
{
    return isShowing() && source && this->source() == source;
}

void QuickLookController::toggle(const QUuid& id)
{
    if (isShowing())
        close();
    else
        show(id);
}

void QuickLookController::close()
{
    // Comes before the visibility check, so a waiting edit is dropped even if the panel is already
    // hidden.
    cancelPendingEdit();
    if (!isShowing())
        return;
    panel_->leaveFullScreen();
    panel_->close();
}

void QuickLookController::cancelPendingEdit()
{
    QuickLookEditTransition* pending = pendingEdit_;
    // Cleared before cancel(), so a finished signal sent by the cancelling no longer matches
    // pendingEdit_ and its handler returns without opening the editor.
    pendingEdit_.clear();
    if (pending) {
        pending->cancel();
        pending->deleteLater();
    }
}

void QuickLookController::present()
{
    cancelPendingEdit();
    closingForEdit_ = false;
    // Noted before the panel comes up. openEditor() later passes it on, so that closing the editor
    // can bring that application back.
    returnApp_ = env_.focus->rememberFrontmostApp();
    if (!panel_) {
        panel_ = new PreviewPanel(*env_.media, {[this](PreviewPanel* panel) { attach(panel); },
                                                [this](PreviewPanel* panel) { detach(panel); }});
    }
    panel_->present();
    // Set here as well as in attach(), so the start position does not depend on attach() running
    // during this call.
    panel_->setCurrentIndex(startIndex_);
    updateEditButton();
}

void QuickLookController::attach(PreviewPanel* panel)
{
    panel->setDataSource(this);
    panel->setCurrentIndex(startIndex_);
    if (!editPanel_)
        editPanel_ = new QuickLookEditPanel(panel, [this] { editCurrent(); });
    // Drops the connection of an earlier attach; otherwise each index change would run the update
    // more than once.
    disconnect(indexObservation_);
    indexObservation_ = connect(panel, &PreviewPanel::currentIndexChanged, this, [this] { updateEditButton(); });
    updateEditButton();
}

void QuickLookController::detach(PreviewPanel* panel)
{
    cancelPendingEdit();
    // Read first: the id of the last capture shown needs the panel's index while the data source
    // is still set.
    const int index = panel->currentIndex();
    const std::optional<QUuid> lastShown =
        index >= 0 && index < items_.size() ? std::optional(items_[index].id) : std::nullopt;
    disconnect(indexObservation_);
    if (editPanel_) {
        // deleteLater() acts only when the event loop gets to it, so dismiss() hides the button
        // and stops its event filter right away. Clearing the pointer lets the next attach() make
        // a new one.
        editPanel_->dismiss();
        editPanel_->deleteLater();
    }
    editPanel_.clear();
    panel->setDataSource(nullptr);
    removeLinkPreviews();

    // The focus stays where it is when the editor is taking over or the user has already switched
    // to another application.
    const bool handsFocusBack = !closingForEdit_ && isActive();
    if (opensFromSource_) {
        QuickLookSource* from = source();
        // The session state is reset before the callback, so a source that starts a new preview
        // from quickLookDidClose() does not have its state wiped afterwards.
        setSource(nullptr);
        opensFromSource_ = false;
        if (from)
            from->quickLookDidClose(lastShown);
        if (handsFocusBack)
            env_.focus->restoreIfNoWindows(panel);
        return;
    }
    // Reset even when the next line returns, so the flag cannot leak into the next session.
    const bool wasBatch = std::exchange(showsOpenedBatch_, false);
    if (!handsFocusBack)
        return;
    // A batch, like a source, hands the focus back through restoreIfNoWindows(); a preview from
    // the stack or of a single capture calls restore() directly.
    if (wasBatch)
        env_.focus->restoreIfNoWindows(panel);
    else
        env_.focus->restore();
}

void QuickLookController::removeLinkPreviews()
{
    // Files and map go together: an entry left in linkPreviews_ would make previewURL() return a
    // path that no longer exists.
    if (linkPreviewDirectory_)
        SafeRemove::removeTree(*linkPreviewDirectory_);
    linkPreviews_.clear();
    linkPreviewDirectory_.reset();
}

std::optional<QUuid> QuickLookController::currentID() const
{
    if (!panel_)
        return std::nullopt;
    const int index = panel_->currentIndex();
    if (index < 0 || index >= items_.size())
        return std::nullopt;
    return items_[index].id;
}

void QuickLookController::updateEditButton()
{
    if (!editPanel_)
        return;
    const auto id = currentID();
    const int index = panel_ ? panel_->currentIndex() : -1;
    // A set id means the index was in range, so items_ is not read for an empty list or a missing
    // panel.
    editPanel_->setShowsImage(id && items_[index].isImage());
    editPanel_->updatePlacement();
}

// Captures other than links are shown from the store's own file. A link is written out once as
// text and the path reused until removeLinkPreviews().
std::optional<QString> QuickLookController::previewURL(const CaptureItem& item)
{
    const QString file = env_.store->files().fileURL(item);
    if (item.kind() != CaptureItem::Kind::link)
        return file;
    if (const auto known = linkPreviews_.find(item.id); known != linkPreviews_.end())
        return *known;
    QFile capture(file);
    if (!capture.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto content = ClipboardContent::fromFile(capture.readAll(), QFileInfo(file).suffix());
    if (!content)
        return std::nullopt;
    // Made for the first link only, so browsing without links creates no folder.
    if (!linkPreviewDirectory_) {
        const QString folder = PrivateTemp::makeFolder(kLinkPreviewPrefix, env_.temporaryFolder());
        if (folder.isEmpty())
            return std::nullopt;
        linkPreviewDirectory_ = folder;
    }
    // Only the last suffix is replaced: "a.b.url" gives "a.b.txt" in the preview folder.
    const QString path = *linkPreviewDirectory_ + QLatin1Char('/') + QFileInfo(item.fileName).completeBaseName() + ".txt";
    if (!SafeFile::atomicWrite(path, content->value().toUtf8()))
        return std::nullopt;
    // Recorded only after the write succeeded, so a failed one is tried again at the next request.
    linkPreviews_.insert(item.id, path);
    return path;
}

std::optional<QString> QuickLookController::itemAt(int index)
{
    if (index < 0 || index >= items_.size())
        return std::nullopt;
    const auto url = previewURL(items_[index]);
    if (!url)
        env_.toast(tr("내용을 읽지 못했습니다"), kFailureSymbol, kToastSeconds);
    return url;
}

// The way back from a path to its capture. A link matches by its written text file if it has one,
// otherwise by the store's file; the first match in list order wins.
std::optional<CaptureItem> QuickLookController::itemFor(const QString& path) const
{
    const QString wanted = standardized(path);
    for (const CaptureItem& item : items_) {
        const QString shown = linkPreviews_.value(item.id, env_.store->files().fileURL(item));
        if (standardized(shown) == wanted)
            return item;
    }
    return std::nullopt;
}

QRect QuickLookController::sourceFrame(const QString& path)
{
    const auto item = itemFor(path);
    if (!item)
        return {};
    std::optional<QRect> frame;
    // A session from a source asks only that source, even if it is gone by now; the others use the
    // card's frame. Without an answer the result is an empty rectangle.
    if (opensFromSource_) {
        if (QuickLookSource* from = source())
            frame = from->quickLookFrame(item->id);
    } else if (env_.cardFrame) {
        frame = env_.cardFrame(item->id);
    }
    return frame.value_or(QRect());
}

QImage QuickLookController::transitionImage(const QString& path)
{
    const auto item = itemFor(path);
    if (!item)
        return {};
    return env_.store->thumbnail(*item).value_or(QImage());
}

void QuickLookController::editCurrent()
{
    // Ignores repeated presses while an edit is waiting or the editor is taking over.
    if (closingForEdit_ || pendingEdit_ || !panel_)
        return;
    const auto id = currentID();
    if (!id)
        return;
    // Asked of the store again, because items_ holds copies and the capture may have been removed
    // since the list was made.
    const auto item = env_.store->item(*id);
    if (!item || !item->isImage()) {
        env_.toast(tr("이미지를 열지 못했습니다"), kFailureSymbol, kToastSeconds);
        return;
    }
    if (!panel_->isFullScreen()) {
        openEditor(*id);
        return;
    }
    // Copied by value, since the callbacks below run after this function has returned.
    const QUuid editing = *id;
    using State = QuickLookEditTransition::State;
    panel_->leaveFullScreen();
    pendingEdit_ = QuickLookEditTransition::wait(
        QuickLookEditTransition::timeout,
        [this, editing] {
            // Gives up if the user leaves the application or browses to another capture, so the
            // editor never opens on something no longer in view.
            if (!isActive() || currentID() != editing)
                return State::cancelled;
            if (panel_->isFullScreen())
                return State::waiting;
            // Having left full screen is not enough: the window must also be visible and hold the
            // keyboard.
            return panel_->isVisible() && panel_->isKey() ? State::ready : State::waiting;
        },
        env_.clock, this);
    connect(pendingEdit_, &QuickLookEditTransition::finished, this, [this, editing](State state) {
        auto* finished = qobject_cast<QuickLookEditTransition*>(sender());
        if (finished != pendingEdit_)
            return; // cancelled from outside: nothing happens
        pendingEdit_.clear();
        finished->deleteLater();
        // Still waiting at the end means the time ran out, which is reported if the application is
        // in front. A cancelled wait ends silently.
        if (state == State::ready)
            openEditor(editing);
        else if (state == State::waiting && isActive())
            env_.toast(tr("이미지를 열지 못했습니다"), kFailureSymbol, kToastSeconds);
    });
}

void QuickLookController::openEditor(const QUuid& id)
{
    // Stays set while close() leads to detach(), which then leaves the focus alone; the next
    // present() clears it.
    closingForEdit_ = true;
    // Copied now, because detach() resets the session before the editor closes. The handler does
    // not capture this object, but `focus` must outlive the editor.
    const bool fromSource = opensFromSource_;
    QPointer<QWidget> sourceWindow = fromSource && source() ? source()->sourceWindow() : nullptr;
    const std::optional<RunningApp> returnApp = returnApp_;
    FocusRestorer* focus = env_.focus;
    auto onClose = [fromSource, sourceWindow, returnApp, focus] {
        // If another application is in front when the editor closes, nothing is raised over it.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            return;
        if (fromSource) {
            if (sourceWindow && sourceWindow->isVisible()) {
                sourceWindow->raise();
                sourceWindow->activateWindow();
            }
        } else if (returnApp) {
            focus->activate(*returnApp);
        }
    };
    // The preview closes only once the editor has opened; if it did not, the flag is undone and
    // the preview comes back to the front.
    if (env_.openEditor(id, onClose)) {
        close();
        return;
    }
    closingForEdit_ = false;
    panel_->bringToFront();
}

} // namespace kivano
