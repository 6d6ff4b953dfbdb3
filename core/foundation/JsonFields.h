#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// Strict readers of one key of a JSON object, as a standard decoder reads a typed field: none
// when the key is missing or holds another JSON type.
namespace kivano::JsonFields {

std::optional<QString> string(const nlohmann::json& object, const char* key);
std::optional<bool> boolean(const nlohmann::json& object, const char* key);
// A finite number.
std::optional<double> number(const nlohmann::json& object, const char* key);
// A whole number within 32 bits; written as 2 or as 2.0, never 2.5.
std::optional<qint64> integer(const nlohmann::json& object, const char* key);

} // namespace kivano::JsonFields
