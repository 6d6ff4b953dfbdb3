// The index text written directly: the same text the JSON library's two-space dump with sorted
// keys gives for the records' JSON form, without building a document of 10,000 objects first.
#include "app/store/CaptureIndex.h"

#include "core/store/CaptureItemTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace kivano::CaptureIndex {

namespace {

// The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
// negative there, fall below 0x20 and be taken for control characters.
bool needsEscape(char c)
{
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

void appendEscaped(std::string& out, char c)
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

void appendString(std::string& out, const QByteArray& utf8)
{
    out += '"';
    if (std::none_of(utf8.begin(), utf8.end(), needsEscape)) {
        out.append(utf8.constData(), size_t(utf8.size()));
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
void appendDouble(std::string& out, double value)
{
    // JSON has no literal for infinity or NaN.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The sign goes out before the zero test, so negative zero keeps it and reads "-0.0"; the rest
    // works on the magnitude.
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
    // The count of significant digits, leaving out the point. "1.25e+02" has its 'e' at index 4,
    // so k is 3; "5e+00" has no point, the subtraction gives -1 and the clamp keeps k at 1, which
    // makes the copy below empty.
    const int k = 1 + int(std::max<std::ptrdiff_t>(0, e - scientific - 2));
    std::copy(scientific + 2, scientific + 1 + k, digits + 1);
    int exponent = 0;
    // from_chars does not accept a plus sign, so it is stepped over, while a minus is left for it
    // to read.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    const int n = exponent + 1; // where the decimal point goes, counted in digits
    // 1500 has the digits "15" and n = 4: two zeros are added, then ".0".
    if (k <= n && n <= 15) {
        out.append(digits, k).append(n - k, '0').append(".0");
    } else if (0 < n && n <= 15) {
        // 123.45 has five digits and n = 3, so the point falls after "123".
        out.append(digits, n).append(1, '.').append(digits + n, k - n);
    } else if (-4 < n && n <= 0) {
        // 0.00125 is 1.25e-03, so n = -2 and two zeros come before "125".
        out.append("0.").append(-n, '0').append(digits, k);
    } else {
        // 1e15 has n = 16 and comes out as "1e+15"; 0.00001 has n = -4 and comes out as "1e-05".
        out += digits[0];
        if (k > 1)
            out.append(1, '.').append(digits + 1, k - 1);
        char written[16];
        std::snprintf(written, sizeof written, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += written;
    }
}

// The identifier's 36 upper-case characters, written straight from its fields.
void appendIdText(std::string& out, const QUuid& id)
{
    // Each group is written from its highest four bits down at a fixed width, so leading zeros
    // stay: 0x00AB in 4 digits gives "00AB".
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto hex = [&](quint64 value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            out += kHex[(value >> shift) & 15];
    };
    out += '"';
    hex(id.data1, 8);
    out += '-';
    hex(id.data2, 4);
    out += '-';
    hex(id.data3, 4);
    out += '-';
    hex(quint64(id.data4[0]) << 8 | id.data4[1], 4);
    out += '-';
    for (int i = 2; i < 8; ++i)
        hex(id.data4[i], 2);
    out += '"';
}

// One record's braces and fields. The closing brace is written by the destructor, so the text is
// complete only once the object is gone.
class RecordText {
public:
    explicit RecordText(std::string& out) : out_(out) { out_ += "  {\n"; }
    ~RecordText() { out_ += "\n  }"; }

    // The comma goes before each key but the first, so the last field needs no special case. Names
    // are not escaped and must be plain.
    void key(std::string_view name)
    {
        out_ += first_ ? "    \"" : ",\n    \"";
        first_ = false;
        out_ += name;
        out_ += "\": ";
    }
    // An empty optional leaves its key out altogether instead of writing null.
    template <typename Value>
    void field(std::string_view name, const std::optional<Value>& value)
    {
        if (value)
            field(name, *value);
    }
    void field(std::string_view name, const Date& date) { field(name, date.secondsSinceReferenceDate); }
    void field(std::string_view name, double value)
    {
        key(name);
        appendDouble(out_, value);
    }
    void field(std::string_view name, qint64 value)
    {
        key(name);
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    void field(std::string_view name, bool value)
    {
        key(name);
        out_ += value ? "true" : "false";
    }
    void field(std::string_view name, const QString& value)
    {
        // Names are mostly plain ASCII: written as they are, without a UTF-8 copy first.
        const bool plain = std::all_of(value.begin(), value.end(), [](QChar c) {
            // The range test must come first: cut to one byte, U+0122 would look like a quote.
            return c.unicode() < 0x80 && !needsEscape(char(c.unicode()));
        });
        if (!plain)
            return field(name, value.toUtf8());
        key(name);
        out_ += '"';
        const size_t at = out_.size();
        out_.resize(at + size_t(value.size()));
        std::transform(value.begin(), value.end(), out_.data() + at, [](QChar c) { return char(c.unicode()); });
        out_ += '"';
    }
    void field(std::string_view name, const QByteArray& utf8)
    {
        key(name);
        appendString(out_, utf8);
    }
    void field(std::string_view name, const QUuid& id)
    {
        key(name);
        appendIdText(out_, id);
    }

private:
    std::string& out_;
    bool first_ = true;
};

// The table sets the order of the keys, and each member's type picks the field overload. The
// record closes on return, before encode adds the next comma.
void appendRecord(std::string& out, const CaptureItem& item)
{
    RecordText record(out);
    CaptureItemTable::forEachInKeyOrder([&](const auto& field) { record.field(field.key, item.*field.member); });
}

} // namespace

QByteArray encode(const QList<CaptureItem>& items)
{
    if (items.isEmpty())
        return "[]";
    // Built in a standard string: its appends are a fraction of the cost of QByteArray's.
    std::string out = "[\n";
    // An estimate to avoid regrowth; longer records still fit, as the string grows.
    out.reserve(size_t(items.size()) * 400);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ",\n";
        appendRecord(out, items[i]);
    }
    out += "\n]";
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace kivano::CaptureIndex
