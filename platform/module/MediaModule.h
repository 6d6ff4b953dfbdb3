#pragma once

#include <QString>
#include <QStringList>

namespace kivano {

class MediaCalls;
struct MediaFunctions;

// Loads the media module (the OCR, vision and media code) the first time it is needed.
namespace MediaModule {

// The file the module is built as.
inline const QString fileName = QStringLiteral("kivano-media.so");

// Where the module is looked for, in order, relative to the folder of the running program.
QStringList candidates(const QString& programFolder);

// The module in the file at `path`; null with `error` when it cannot be loaded or was built by
// another build of the program. A file loaded stays loaded.
const MediaFunctions* load(const QString& path, QString* error);

// The module of the running program, loaded on the first call from any thread; null, logged once,
// when it cannot be loaded.
const MediaFunctions* functions();

// The media calls that go to the module of the running program, loaded on the first one; kept for
// the whole process, its exit included, as the module is, so a worker still running then may call
// them. When it cannot be loaded or is refused, each answers as the unavailable calls do.
MediaCalls& calls();

} // namespace MediaModule

} // namespace kivano
