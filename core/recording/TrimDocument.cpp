/*
 * Converts trim choices to and from JSON. Encoding refuses values JSON cannot hold, and decoding
 * checks every required field before it fills the result, so a caller gets a complete document or
 * none.
 */
#include "core/recording/TrimDocument.h"

#include "core/foundation/JsonFields.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace kivano {

TrimDocument TrimDocument::wholeGif(int fps, int width, qint64 sourceScale)
{
    TrimDocument document;
    document.options = {ExportOptions::Format::gif, ExportOptions::VideoSize::original, true, fps, width};
    // Both sets start out equal; later edits to the current options leave this copy as the one to
    // revert to.
    document.original = document.options;
    document.sourceScale = sourceScale;
    return document;
}

std::optional<QByteArray> TrimDocument::encoded() const
{
    // The JSON library writes a non-finite number as null, and a null end would read back as no
    // end at all.
    if (!std::isfinite(start) || (end && !std::isfinite(*end)))
        return std::nullopt;
    // The ordered type keeps keys in the order they are added here.
    nlohmann::ordered_json json;
    json["start"] = start;
    if (end)
        json["end"] = *end;
    json["options"] = options.toJson();
    json["sourceScale"] = sourceScale;
    json["original"] = original.toJson();
    return QByteArray::fromStdString(json.dump());
}

std::optional<TrimDocument> TrimDocument::decoded(const QByteArray& data)
{
    // With exceptions turned off, malformed text yields a discarded value, which the object test
    // below rejects.
    const nlohmann::json json = nlohmann::json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    TrimDocument document;
    const auto start = JsonFields::number(json, "start");
    const auto scale = JsonFields::integer(json, "sourceScale");
    // The key is tested first because indexing a constant JSON object with a missing key is
    // undefined.
    const auto options = json.contains("options") ? ExportOptions::fromJson(json["options"]) : std::nullopt;
    const auto original = json.contains("original") ? ExportOptions::fromJson(json["original"]) : std::nullopt;
    if (!start || !scale || !options || !original)
        return std::nullopt;
    if (json.contains("end") && !json["end"].is_null()) {
        const auto end = JsonFields::number(json, "end");
        if (!end)
            return std::nullopt;
        document.end = end;
    }
    document.start = *start;
    document.sourceScale = *scale;
    document.options = *options;
    document.original = *original;
    return document;
}

} // namespace kivano
