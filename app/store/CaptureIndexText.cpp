// The index text written directly: the same text the JSON library's two-space dump with sorted
// keys gives for the records' JSON form, without building a document of 10,000 objects first.
#include "app/store/CaptureIndex.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kivano::CaptureIndex {

namespace {

bool needsEscape(char c)
{
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

void appendEscaped(QByteArray& out, char c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
        out += escaped;
    }
    }
}

void appendString(QByteArray& out, const QByteArray& utf8)
{
    out += '"';
    if (std::none_of(utf8.begin(), utf8.end(), needsEscape)) {
        out += utf8;
    } else {
        for (const char c : utf8) {
            if (needsEscape(c))
                appendEscaped(out, c);
            else
                out += c;
        }
    }
    out += '"';
}

// The shortest digits that read back as the same double, placed as the JSON library places them:
// plain up to 15 integer digits (with ".0" when whole), "0.000ddd" down to 1e-4, else d.ddde+XX.
void appendDouble(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (std::signbit(value)) {
        out += '-';
        value = -value;
    }
    if (value == 0) {
        out += "0.0";
        return;
    }
    char scientific[32];
    const char* end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    const char* e = std::find(static_cast<const char*>(scientific), end, 'e');
    char digits[24];
    digits[0] = scientific[0];
    const int k = 1 + int(std::max<std::ptrdiff_t>(0, e - scientific - 2));
    std::copy(scientific + 2, scientific + 1 + k, digits + 1);
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    const int n = exponent + 1; // where the decimal point goes, counted in digits
    if (k <= n && n <= 15) {
        out.append(digits, k).append(n - k, '0').append(".0");
    } else if (0 < n && n <= 15) {
        out.append(digits, n).append('.').append(digits + n, k - n);
    } else if (-4 < n && n <= 0) {
        out.append("0.").append(-n, '0').append(digits, k);
    } else {
        out.append(digits[0]);
        if (k > 1)
            out.append('.').append(digits + 1, k - 1);
        char written[8];
        std::snprintf(written, sizeof written, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += written;
    }
}

// The identifier's 36 upper-case characters, without the two conversions of its text form.
QByteArray upperCaseText(const QUuid& id)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toRfc4122();
    QByteArray text(36, '-');
    for (int i = 0, at = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            ++at;
        text[at++] = kHex[quint8(bytes[i]) >> 4];
        text[at++] = kHex[quint8(bytes[i]) & 15];
    }
    return text;
}

class RecordText {
public:
    explicit RecordText(QByteArray& out) : out_(out) { out_ += "  {\n"; }
    ~RecordText() { out_ += "\n  }"; }

    void key(const char* name)
    {
        out_ += first_ ? "    \"" : ",\n    \"";
        first_ = false;
        out_ += name;
        out_ += "\": ";
    }
    template <typename Value>
    void field(const char* name, const std::optional<Value>& value)
    {
        if (value)
            field(name, *value);
    }
    void field(const char* name, const Date& date) { field(name, date.secondsSinceReferenceDate); }
    void field(const char* name, double value)
    {
        key(name);
        appendDouble(out_, value);
    }
    void field(const char* name, qint64 value)
    {
        key(name);
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    }
    void field(const char* name, bool value)
    {
        key(name);
        out_ += value ? "true" : "false";
    }
    void field(const char* name, const QString& value)
    {
        // Names are mostly plain ASCII: written as they are, without a UTF-8 copy first.
        const bool plain = std::all_of(value.begin(), value.end(), [](QChar c) {
            return c.unicode() < 0x80 && !needsEscape(char(c.unicode()));
        });
        if (!plain)
            return field(name, value.toUtf8());
        key(name);
        out_ += '"';
        const qsizetype at = out_.size();
        out_.resize(at + value.size());
        std::transform(value.begin(), value.end(), out_.data() + at, [](QChar c) { return char(c.unicode()); });
        out_ += '"';
    }
    void field(const char* name, const QByteArray& utf8)
    {
        key(name);
        appendString(out_, utf8);
    }

private:
    QByteArray& out_;
    bool first_ = true;
};

void appendRecord(QByteArray& out, const CaptureItem& item)
{
    RecordText record(out);
    // In the byte order of the key names.
    record.field("closedAt", item.closedAt);
    record.field("createdAt", item.createdAt);
    record.field("duration", item.duration);
    record.field("fileName", item.fileName);
    record.field("id", upperCaseText(item.id));
    record.field("isOnStack", item.isOnStack);
    record.field("originalScale", item.originalScale);
    record.field("pixelHeight", item.pixelHeight);
    record.field("pixelWidth", item.pixelWidth);
    record.field("revision", item.revision);
    record.field("scale", item.scale);
    record.field("sourceApp", item.sourceApp);
    record.field("stackedAt", item.stackedAt);
}

} // namespace

QByteArray encode(const QList<CaptureItem>& items)
{
    if (items.isEmpty())
        return "[]";
    QByteArray out = "[\n";
    out.reserve(items.size() * 400);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ",\n";
        appendRecord(out, items[i]);
    }
    out += "\n]";
    return out;
}

} // namespace kivano::CaptureIndex
