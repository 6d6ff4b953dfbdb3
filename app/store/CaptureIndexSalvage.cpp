// What can still be read of an index that does not decode whole: a file cut short by a crash
// or a full disk, or bytes garbled in the middle. Every object of the text that reads as a record
// on its own comes back; the rest is lost.
#include "app/store/CaptureIndex.h"

namespace kivano::CaptureIndex {

namespace {

// Where the object opened at `from` closes, past strings and nested objects; none when the text
// ends first.
std::optional<qsizetype> objectEnd(QByteArrayView text, qsizetype from)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

Decoded salvage(QByteArrayView text)
{
    Decoded salvaged;
    salvaged.unreadable = 1; // the text itself, which did not read whole
    qsizetype from = text.indexOf('{');
    while (from >= 0) {
        const auto end = objectEnd(text, from);
        const auto one = end ? decode(QByteArray("[") + text.sliced(from, *end - from + 1).toByteArray() + "]")
                             : std::nullopt;
        if (one && one->records.size() == 1 && one->unreadable == 0) {
            salvaged.records.append(one->records.first());
            from = text.indexOf('{', *end + 1);
        } else {
            from = text.indexOf('{', from + 1);
        }
    }
    return salvaged;
}

} // namespace kivano::CaptureIndex
