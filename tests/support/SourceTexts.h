#pragma once

#include <QMap>
#include <QString>

namespace kivano::test {

// Every Korean text the program's sources (the application, the layers beneath it and the tools)
// hand to Qt's translation, with the file it is in.
QMap<QString, QString> translatedTexts();

// Those of them a toast shows: the text translated as the first argument of a toast call.
QMap<QString, QString> toastTexts();

} // namespace kivano::test
