#pragma once

#include <QMap>
#include <QString>

namespace kivano::test {

// Every Korean text the application's sources hand to Qt's translation, with the file it is in.
QMap<QString, QString> translatedTexts();

// Those of them a toast shows: the text translated as the first argument of a toast call.
QMap<QString, QString> toastTexts();

} // namespace kivano::test
