#pragma once

#include "core/editor/Annotation.h"
#include "core/capture/CaptureBackground.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace kivano {

// The editable state of one edited capture, stored beside it so the edit can be opened again.
struct EditDocument {
    QList<Annotation> annotations;
    // Kind none, normal padding unless the full document was read.
    CaptureBackground background;

    // {"annotations": [...], "background": {...}}, compact; none when a mark holds a number
    // that is not finite, which JSON would write as null and no reader could take back.
    std::optional<QByteArray> encoded() const;
    // The full document, else an older bare list of marks without a background, else nothing.
    static EditDocument read(const QByteArray& data);
    static std::optional<EditDocument> decodedFull(const QByteArray& data);

    friend bool operator==(const EditDocument&, const EditDocument&) = default;
};

} // namespace kivano
