#pragma once

#include "app/editor/BackgroundRemover.h"
#include "app/store/CaptureStore.h"
#include "core/store/CaptureItem.h"
#include "core/capture/ImageImport.h"
#include "platform/vision/TextRecognizer.h"

#include <QList>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QClipboard;
class QMenu;
class QMimeData;

namespace kivano {

class MediaCalls;

// The operations on captures by identifier: copy, save, save as, save all, close, reveal, open,
// and the drag-out data and image check. Each looks the capture up first and does nothing when
// it is gone. GUI thread only; file copies run on the global thread pool and report back here.
class ItemActions : public QObject {
    Q_OBJECT
public:
    struct Environment {
        CaptureStore* store = nullptr;
        std::function<bool()> closeAfterUse;
        std::function<QString()> exportFolder;
        std::function<Qt::KeyboardModifiers()> modifiers;
        std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
        // The save-as panel: the chosen path, or empty when cancelled.
        std::function<QString(const QString& fileName, const QString& folder)> chooseSaveLocation;
        QClipboard* clipboard = nullptr;
        // Opens the annotation editor of an image capture.
        std::function<bool(const QUuid& id)> openEditor;
        // Opens the trim window of a video or GIF capture, or brings its open one forward.
        std::function<void(const QUuid& id)> openTrimEditor;
        // The preview panel's toggle-free show, and pinning; the menus and buttons call these.
        std::function<void(const QUuid&)> preview;
        std::function<void(const QUuid&)> pin;
        // Reads the text of an image file; the completion runs once, on the GUI thread.
        std::function<void(const QString& path, TextRecognizer::Completion)> recognizeText;
        // Cuts the subject out of an image file; the completion runs once, on the GUI thread.
        std::function<void(const QString& path, BackgroundRemover::Completion)> removeBackground;
        // Whether something owns the screen now (a capture, the overlay, the self timer, a
        // scrolling capture, a recording, an editor, a hot key being recorded, the first-run
        // panel): opened images are then not previewed.
        std::function<bool()> isBusy;
        // Shows images just opened in the preview.
        std::function<void(const QList<CaptureItem>&)> previewOpened;
        std::function<bool()> previewShowing;
        // The GIF frame rate and width settings, read when a GIF is made; unset: the shared settings.
        std::function<std::pair<int, int>()> gifSettings;
        // Makes the GIFs of videos; withImageReaders reads and cuts out images through it too.
        MediaCalls* media = nullptr;
    };

    explicit ItemActions(Environment environment);
    // The application's own, made on first use as the process's entry wired it.
    static ItemActions& shared();

    void copy(const QUuid& id, bool closeAfter);
    void save(const QUuid& id, bool closeAfter);
    // The history window's batch save: never closes.
    void save(const QList<QUuid>& ids);
    void saveAll();
    void saveAs(const QUuid& id);
    // Closes those of the captures that are on the stack, in stack order.
    void close(const QList<QUuid>& ids);
    void reveal(const QUuid& id);
    void open(const QUuid& id);
    // Opens a video with the desktop's default video player.
    void openInQuickTime(const QUuid& id);
    // Opens the capture's editor: the annotation editor for an image, the trim window for a video or
    // a GIF whose movie is kept, the preview for text and links.
    void edit(const QUuid& id);

    // What a capture dragged out carries: its file, or for text and links the text itself.
    // None (after a toast) when a text or link file cannot be read.
    std::unique_ptr<QMimeData> draggingWriter(const CaptureItem& item);
    // Whether the capture is a still image; tells the user `message` when it is not.
    bool requireImage(const QUuid& id, const QString& message);

    // Image files as new captures on the stack: at most the first 20, each keeping its name and
    // tagged with `sourceApp`; failures summed up in one toast when asked. The new captures in
    // the order of the files.
    QList<CaptureItem> openImages(const QList<QUrl>& urls, ImageImport::OpenRoute route,
                                  const std::optional<QString>& sourceApp, bool reportsFailures);
    // Blocks until the copies of opened images are on the disk: for callers that remove the
    // files they opened.
    void waitForStoredCopies();
    // At most one toast for the images that were not opened.
    void showOpenFailures(const QList<ImageImport::Failure>& failures, int skipped);
    // A file panel for images, not modal; the chosen ones are opened. While it is up, asking
    // again brings it forward.
    void openImagePanel();
    // The clipboard's image, file, link or text as a new capture; a toast says why when nothing
    // could be added.
    void addClipboard();

    // Reads the text of an image capture and puts it on the clipboard through showRecognized.
    void recognizeText(const QUuid& id);
    // Cuts the subject of an image capture out as a new PNG capture; one removal per capture
    // at a time, ending with a toast.
    void removeBackground(const QUuid& id);
    // Recognised text on the clipboard, trimmed, with a toast counting its lines; a toast alone
    // when there is none.
    void showRecognized(const QString& text);
    // What a toast says when the recogniser could not have found any text; none when it could.
    static std::optional<QString> recognitionFailure(TextRecognizer::Engine engine);
    // The context menu of one capture, built afresh: its rows depend on the kind and on whether
    // the capture is on the stack. The caller owns the menu.
    QMenu* contextMenu(const QUuid& id, bool onStack);
    // Pins the capture when it is a still image, else says why not.
    void pin(const QUuid& id);
    // Opens the trim window of a video, or of a GIF whose source movie is kept.
    void trim(const QUuid& id);
    // Makes a new GIF capture from a video capture, keeping a copy of the movie as its source.
    // The work runs on a worker; a toast ends it.
    void makeGIF(const QUuid& id);

    // A capture is closed after use only when asked, the setting is on and Alt is not held.
    bool closesAfterUse(bool closeAfter) const;

private:
    QString filePath(const CaptureItem& item) const;
    bool copyToClipboard(const CaptureItem& item);
    void saveItems(const QList<CaptureItem>& items, bool closeAfter);
    void toastSaveFailure(const QString& error);
    void toastPasteFailure(const CaptureIntake::AddError& error);
    // Puts the cut-out written in its temporary folder in place of the name reserved for it and
    // adds it to the store; the folder is removed, and the reservation too when that fails.
    void storeCutOut(bool written, const QString& folder, const QString& destination,
                     const std::optional<QString>& sourceApp);

    Environment env_;
    QPointer<QFileDialog> openPanel_;
    QSet<QUuid> removingBackground_;
};

} // namespace kivano
