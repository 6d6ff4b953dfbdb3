#pragma once

#include <QByteArrayView>
#include <nlohmann/json.hpp>

namespace kivano::PlainJson {

// Reads JSON text that keeps to the plain forms (strings without escapes, integers of up to 18
// digits, numbers that read back within the range of a double, nesting up to 64 deep) and gives
// `events` what the JSON library's parser would give for it. False, at any point, when the text
// leaves those forms, is not JSON, or a handler answers false: the caller then reads the text
// with the library's parser, which decides. The events given until then are to be discarded.
bool read(QByteArrayView text, nlohmann::json_sax<nlohmann::json>& events);

} // namespace kivano::PlainJson
