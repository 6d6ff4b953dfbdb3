#include "app/recording/RecordingSidecar.h"

#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"

#include <nlohmann/json.hpp>

namespace kivano::RecordingSidecar {

namespace {

constexpr qint64 kLargestSidecar = 64 * 1024;

QString stringField(const nlohmann::json& json, const char* key)
{
    return json.contains(key) && json[key].is_string() ? QString::fromStdString(json[key].get<std::string>()) : QString();
}

template <typename Number>
Number numberField(const nlohmann::json& json, const char* key, Number fallback)
{
    return json.contains(key) && json[key].is_number() ? json[key].get<Number>() : fallback;
}

std::optional<RecordingFiles::GifPlan> gifNote(const nlohmann::json& json)
{
    if (!json.contains("gif") || !json["gif"].is_object())
        return std::nullopt;
    const nlohmann::json& note = json["gif"];
    RecordingFiles::GifPlan gif;
    gif.name = stringField(note, "name");
    gif.fps = numberField(note, "fps", gif.fps);
    gif.width = numberField(note, "width", gif.width);
    gif.scale = numberField(note, "scale", gif.scale);
    return gif;
}

} // namespace

std::optional<nlohmann::json> read(const QString& path)
{
    const auto bytes = RegularFile::read(path, kLargestSidecar);
    if (!bytes || bytes->size() > kLargestSidecar)
        return std::nullopt;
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
    said.name = stringField(json, "name");
    said.reserved = stringField(json, "reserved");
    said.id = QUuid::fromString(stringField(json, "id"));
    said.pointWidth = numberField(json, "pointWidth", 0.0);
    if (json.contains("sourceApp") && json["sourceApp"].is_string())
        said.sourceApp = stringField(json, "sourceApp");
    said.gif = gifNote(json);
    return said;
}

} // namespace kivano::RecordingSidecar
