/*
 * Converts an edit's marks and background to JSON bytes and back. Writing gives none if a mark
 * could not be read again; reading tries the full document first, then a bare list, and ends with
 * an empty document.
 */
#include "core/editor/EditDocument.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kivano {

using nlohmann::json;

namespace {

std::optional<json> parsed(const QByteArray& data)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    json value = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QByteArray> EditDocument::encoded() const
{
    if (!std::all_of(annotations.begin(), annotations.end(), [](const Annotation& mark) { return mark.isFinite(); }))
        return std::nullopt;
    const json document = {{"annotations", Annotation::listToJson(annotations)}, {"background", background.toJson()}};
    return QByteArray::fromStdString(document.dump());
}

std::optional<EditDocument> EditDocument::decodedFull(const QByteArray& data)
{
    const auto value = parsed(data);
    // Both keys are checked first because operator[] on a const object requires the key to exist.
    if (!value || !value->is_object() || !value->contains("annotations") || !value->contains("background"))
        return std::nullopt;
    auto annotations = Annotation::listFromJson((*value)["annotations"]);
    auto background = CaptureBackground::fromJson((*value)["background"]);
    if (!annotations || !background)
        return std::nullopt;
    return EditDocument{std::move(*annotations), *background};
}

EditDocument EditDocument::read(const QByteArray& data)
{
    if (auto full = decodedFull(data))
        return std::move(*full);
    // A full document that was refused is an object, not an array, so it fails here too and leaves
    // the empty document.
    const auto value = parsed(data);
    if (value) {
        if (auto list = Annotation::listFromJson(*value))
            return EditDocument{std::move(*list), {}};
    }
    return {};
}

} // namespace kivano
