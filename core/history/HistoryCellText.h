#pragma once

#include "core/store/CaptureItem.h"
#include "core/foundation/Date.h"
#include "core/history/RelativeDate.h"

#include <QLocale>
#include <QString>

namespace kivano {

// The words a history cell shows under and over its picture. Texts that the translation table
// holds ("텍스트", "링크", "스택") come in already translated.
namespace HistoryCellText {

struct Words {
    QString text;    // the info line of a text capture
    QString link;    // the info line of a link capture
    QString onStack; // the last part of the accessibility label of a capture on the stack
};

// How long ago the capture was taken, then " · " and the application it came from, if known.
QString caption(const CaptureItem& item, Date now, RelativeDate::Language language);
// Size in points ("1,440×900", grouped by `locale`), after the duration and " · " when there is
// one; the kind's word for text and links.
QString info(const CaptureItem& item, const QLocale& locale, const Words& words);
// "▶ 1:15" for a video, "GIF 1:15" for a GIF; the prefix alone without a duration.
QString durationBadge(const CaptureItem& item);
QString accessibilityLabel(const QString& caption, const QString& info, bool onStack, const Words& words);

} // namespace HistoryCellText

} // namespace kivano
