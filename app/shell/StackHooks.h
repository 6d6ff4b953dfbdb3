#pragma once

#include "core/capture/ImageImport.h"
#include "core/shell/KeyCombo.h"
#include "core/store/CaptureItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>

namespace kivano {

// What the application shell asks of the stack, its cards and the item actions. `standard()`
// wires the program's own.
struct StackHooks {
    static StackHooks standard();

    std::function<void(bool animated)> reloadStack;
    std::function<bool()> stackHidden;
    std::function<void()> toggleStack;
    std::function<bool(const KeyCombo&)> performCardAction;
    std::function<void(const QList<QUrl>& files)> openImages;
    std::function<void()> openImagePanel;
    std::function<void()> addClipboard;
    std::function<QList<CaptureItem>()> stackItems;
    // Whether the capture can open in the trim editor: a video, or a GIF whose movie is kept.
    std::function<bool(const CaptureItem&)> canTrim;
    // Image files as new captures on the stack, failures reported; the new captures.
    std::function<QList<CaptureItem>(const QList<QUrl>&, ImageImport::OpenRoute, const QString& sourceApp)>
        importImages;
    std::function<void(ImageImport::Failure)> reportImportFailure;
    // Opens the capture's editor: the annotation editor for images, the trim editor for videos.
    std::function<void(const QUuid&)> edit;
    std::function<bool()> quickLookShowing;
    std::function<void()> removeLinkPreviews;
};

} // namespace kivano
