/*
 * Parses JSON in one forward pass and reports each token to a SAX handler. A cursor goes from
 * document() to value(), which picks a method by the next byte, and arrays and objects lead back
 * to value() through items(). A method that succeeds leaves the cursor just past what it read. The
 * first false climbs straight out to read() with no recovery, so the handler may already have
 * taken part of the text.
 */
#include "core/store/PlainJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace kivano::PlainJson {

namespace {

using Events = nlohmann::json_sax<nlohmann::json>;

// Also bounds the recursion of value(). The outermost bracket has depth 1, so 64 open brackets
// pass and the 65th fails before its start event is sent.
constexpr int kMaxDepth = 64;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool inRange(const char* p, const char* end, unsigned char low, unsigned char high)
{
    return p < end && static_cast<unsigned char>(*p) >= low && static_cast<unsigned char>(*p) <= high;
}

// The length of the well-formed UTF-8 sequence at `p` (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
int sequenceLength(const char* p, const char* end)
{
    const auto lead = static_cast<unsigned char>(*p);
    // Checks `count` continuation bytes and returns the whole length, lead included. Only the
    // first one has a range of its own, because the limits on overlong forms, surrogates and the
    // top of Unicode all show in the second byte.
    const auto continued = [&](int count, unsigned char low, unsigned char high) {
        if (!inRange(p + 1, end, low, high))
            return 0;
        for (int i = 2; i <= count; ++i) {
            if (!inRange(p + i, end, 0x80, 0xBF))
                return 0;
        }
        return count + 1;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return continued(1, 0x80, 0xBF);
    // E0 A0 80 is U+0800, the smallest character that needs three bytes; E0 9F BF would be an
    // overlong U+07FF.
    if (lead == 0xE0)
        return continued(2, 0xA0, 0xBF);
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return continued(2, 0x80, 0xBF);
    // Stops at 9F because ED A0 80 would be U+D800, the first surrogate.
    if (lead == 0xED)
        return continued(2, 0x80, 0x9F);
    if (lead == 0xF0)
        return continued(3, 0x90, 0xBF);
    if (lead >= 0xF1 && lead <= 0xF3)
        return continued(3, 0x80, 0xBF);
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (lead == 0xF4)
        return continued(3, 0x80, 0x8F);
    // What is left is a stray continuation byte (80 to BF), a lead that could only be overlong
    // (C0, C1) or one past the range (F5 to FF).
    return 0;
}

class Reader {
public:
    Reader(QByteArrayView text, Events& events) : p_(text.begin()), end_(text.end()), events_(events) {}

    bool document()
    {
        skipSpace();
        if (!value(0))
            return false;
        // Anything but white space after the value fails the text, even though all of its events
        // have been sent by then.
        skipSpace();
        return p_ == end_;
    }

private:
    void skipSpace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool value(int depth)
    {
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '[': return array(depth + 1);
        case '{': return object(depth + 1);
        case '"': {
            std::string text;
            return string(text) && events_.string(text);
        }
        case 't': return literal("true") && events_.boolean(true);
        case 'f': return literal("false") && events_.boolean(false);
        case 'n': return literal("null") && events_.null();
        default: return number();
        }
    }

    bool array(int depth)
    {
        ++p_;
        // The size -1 is the library's mark for an unknown number of elements. The && chain fixes
        // the order: depth check, start event, items, end event.
        return depth <= kMaxDepth && events_.start_array(std::size_t(-1)) && items(']', [&] { return value(depth); })
            && events_.end_array();
    }

    bool object(int depth)
    {
        ++p_;
        return depth <= kMaxDepth && events_.start_object(std::size_t(-1))
            && items('}', [&] { return member(depth); }) && events_.end_object();
    }

    bool member(int depth)
    {
        std::string name;
        if (p_ == end_ || *p_ != '"' || !string(name) || !events_.key(name))
            return false;
        skipSpace();
        if (p_ == end_ || *p_++ != ':')
            return false;
        skipSpace();
        return value(depth);
    }

    // The items of an array or object, each read by `item`, up to the closing character.
    template <typename Item>
    bool items(char close, const Item& item)
    {
        skipSpace();
        // An empty container is settled here, so that in the loop an item must follow every comma:
        // in "[1,]" the bracket reaches number(), which refuses it.
        if (p_ < end_ && *p_ == close) {
            ++p_;
            return true;
        }
        while (true) {
            skipSpace();
            if (!item())
                return false;
            skipSpace();
            if (p_ == end_)
                return false;
            if (*p_ == close) {
                ++p_;
                return true;
            }
            if (*p_++ != ',')
                return false;
        }
    }

    // Skips, eight bytes at a time, the ASCII that needs no look of its own: no quote, backslash
    // or control character, and no byte of a longer sequence.
    void skipPlainAscii()
    {
        // Every byte is tested alike, so byte order does not matter. hasZeroByte is non-zero
        // exactly when some byte of x is zero; XOR with a repeated character turns that character
        // into the zero byte.
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        const auto hasZeroByte = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
        while (end_ - p_ >= 8) {
            std::uint64_t x = 0;
            // memcpy allows a read from an unaligned address. On a return below the cursor stays
            // at the start of the block, and string() steps through it byte by byte.
            std::memcpy(&x, p_, sizeof x);
            // Below 0x80 every byte, so that the subtraction finds the ones below 0x20.
            if ((x & highs) != 0 || ((x - ones * 0x20) & highs) != 0 || hasZeroByte(x ^ (ones * '"'))
                || hasZeroByte(x ^ (ones * '\\')))
                return;
            p_ += 8;
        }
    }

    // A string without escapes or control characters, in well-formed UTF-8.
    bool string(std::string& out)
    {
        const char* start = ++p_;
        // The fast skip is tried again after each byte or sequence handled here, and it leaves the
        // last seven or fewer bytes to this loop.
        for (skipPlainAscii(); p_ < end_ && *p_ != '"'; skipPlainAscii()) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c < 0x80) {
                if (c < 0x20 || c == '\\')
                    return false;
                ++p_;
                continue;
            }
            const int length = sequenceLength(p_, end_);
            if (length == 0)
                return false;
            p_ += length;
        }
        if (p_ == end_)
            return false;
        out.assign(start, p_);
        ++p_;
        return true;
    }

    bool literal(std::string_view word)
    {
        // substr cuts to what is left, so "tru" at the end compares unequal and nothing past the
        // end is read. "truex" passes here and fails in the caller, which finds an x where a
        // comma, bracket or the end belongs.
        if (std::string_view(p_, size_t(end_ - p_)).substr(0, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // An integer as the library reads it: signed when it has a minus, unsigned otherwise; a
    // fraction or exponent makes a double, which must be read exactly and lie within range.
    bool number()
    {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        const char* digits = p_;
        // A leading zero stands alone: in "01" the 1 is left over and the caller refuses it.
        if (p_ < end_ && *p_ == '0')
            ++p_;
        else if (p_ < end_ && *p_ >= '1' && *p_ <= '9')
            while (p_ < end_ && isDigit(*p_))
                ++p_;
        else
            return false;
        const char* integerEnd = p_;
        bool whole = true;
        if (p_ < end_ && *p_ == '.') {
            whole = false;
            if (!skipDigits(++p_))
                return false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (!skipDigits(p_))
                return false;
        }
        if (whole) {
            // Eighteen digits stay below 10^18 and an int64 holds about 9.22 * 10^18, so neither
            // the loop nor the negation can overflow.
            if (integerEnd - digits > 18)
                return false;
            std::int64_t value = 0;
            for (const char* d = digits; d < integerEnd; ++d)
                value = value * 10 + (*d - '0');
            return negative ? events_.number_integer(-value) : events_.number_unsigned(std::uint64_t(value));
        }
        double value = 0;
        // Starts at the sign, which from_chars accepts when it is a minus. A number such as 1e400
        // comes back as out of range and fails.
        const auto [end, error] = std::from_chars(start, p_, value);
        if (error != std::errc() || end != p_ || !std::isfinite(value))
            return false;
        return events_.number_float(value, std::string());
    }

    // Moves the caller's cursor through the reference and wants at least one digit, which rules
    // out "1." and "1e+".
    bool skipDigits(const char*& p)
    {
        const char* first = p;
        while (p < end_ && isDigit(*p))
            ++p;
        return p > first;
    }

    // Both pointers look into the caller's text, which must stay alive and unchanged while the
    // reader works.
    const char* p_;
    const char* end_;
    Events& events_;
};

} // namespace

bool read(QByteArrayView text, Events& events)
{
    return Reader(text, events).document();
}

} // namespace kivano::PlainJson
