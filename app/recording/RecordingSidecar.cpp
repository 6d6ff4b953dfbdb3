/*
 * Reads and writes the JSON sidecar of a recording. read() yields a JSON object or nothing, and
 * contents() then takes it apart field by field through the helpers, putting a fallback where a
 * field cannot be used. Because of that split, one bad field does not cost the others.
 */
#include "app/recording/RecordingSidecar.h"

#include "core/foundation/JsonFields.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"

#include <nlohmann/json.hpp>

namespace kivano::RecordingSidecar {

namespace {

constexpr qint64 kLargestSidecar = 64 * 1024;

QString text(const nlohmann::json& json, const char* key)
{
    return JsonFields::string(json, key).value_or(QString());
}

// A whole number beyond an int's range is no value an int can take: it reads as absent.
int intField(const nlohmann::json& json, const char* key, int fallback)
{
    return int(JsonFields::integer(json, key).value_or(fallback));
}

std::optional<RecordingFiles::GifPlan> gifNote(const nlohmann::json& json)
{
    const auto note = json.find("gif");
    if (note == json.end() || !note->is_object())
        return std::nullopt;
    // The plan's own defaults are the fallbacks: a note with only a name reads as 15 fps, width
    // 1280 and scale 1.
    RecordingFiles::GifPlan gif;
    gif.name = text(*note, "name");
    gif.fps = intField(*note, "fps", gif.fps);
    gif.width = intField(*note, "width", gif.width);
    gif.scale = JsonFields::integer(*note, "scale").value_or(gif.scale);
    return gif;
}

} // namespace

std::optional<nlohmann::json> read(const QString& path)
{
    const auto bytes = RegularFile::read(path, kLargestSidecar);
    // Exactly 65536 bytes still pass; one more is refused before any parsing.
    if (!bytes || bytes->size() > kLargestSidecar)
        return std::nullopt;
    // With exceptions turned off, broken JSON comes back as a discarded value. That is not an
    // object either, so the next check refuses both cases.
    nlohmann::json json = nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

bool write(const QString& path, const nlohmann::json& json)
{
    return SafeFile::atomicWrite(path, QByteArray::fromStdString(json.dump())).has_value();
}

Contents contents(const nlohmann::json& json)
{
    Contents said;
    said.name = text(json, "name");
    said.reserved = text(json, "reserved");
    said.id = QUuid::fromString(text(json, "id"));
    said.pointWidth = JsonFields::number(json, "pointWidth").value_or(0.0);
    said.sourceApp = JsonFields::string(json, "sourceApp");
    said.gif = gifNote(json);
    return said;
}

} // namespace kivano::RecordingSidecar
