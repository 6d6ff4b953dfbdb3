#pragma once

#include "app/recording/RecordingFiles.h"

#include <QString>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kivano::RecordingSidecar {

// What the sidecar beside a recording's movie says. Read back at a launch after a crash, it is
// outside input: a field that is missing, of another type or out of its range reads as its
// fallback.
struct Contents {
    QString name; // the date text the held name was made from
    QString reserved; // the held name's file name
    QUuid id; // of the record; null when it names none
    double pointWidth = 0;
    std::optional<QString> sourceApp;
    // The GIF noted before it was made, not yet checked against the captures folder.
    std::optional<RecordingFiles::GifPlan> gif;
};

// The sidecar's object; none when the file is missing, too large or holds no JSON object.
std::optional<nlohmann::json> read(const QString& path);
// Written atomically; false when it could not be.
bool write(const QString& path, const nlohmann::json& json);
Contents contents(const nlohmann::json& json);

} // namespace kivano::RecordingSidecar
