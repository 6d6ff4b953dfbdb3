#pragma once

#include <QJsonObject>
#include <QString>

namespace kivano::Bundle {

// The bundle information compiled into the program (":/Info.json"): identity and version.
QJsonObject info();
QString identifier();
QString name();
QString shortVersion();
QString version();
QString urlScheme();

} // namespace kivano::Bundle
