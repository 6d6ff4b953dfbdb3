/*
 * Checks that a GIF's playing time is read from its stored frame delays. The helper assembles
 * small files byte by byte, so missing control blocks, zero delays and truncated data can be
 * tested without an encoder.
 */
#include "core/recording/GifDelays.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

// A minimal GIF: a 1×1 screen with a two-entry global table and one frame per given delay
// (centiseconds; -1 leaves the frame without a control block).
QByteArray gif(const QList<int>& delays, bool trailer = true)
{
    QByteArray bytes("GIF89a");
    // The explicit length is needed because the bytes include zeros, at which a plain C string
    // would end. The 0x80 flag announces the two-entry colour table that follows.
    bytes.append("\x01\x00\x01\x00\x80\x00\x00", 7);
    bytes.append("\x00\x00\x00\xff\xff\xff", 6);
    for (int delay : delays) {
        if (delay >= 0) {
            bytes.append("\x21\xf9\x04\x00", 4);
            // The delay is stored low byte first: 500 is 0x01F4 and is written as F4 01.
            bytes.append(char(delay & 0xff));
            bytes.append(char(delay >> 8));
            bytes.append("\x00\x00", 2);
        }
        bytes.append("\x21\xfe\x02hi\x00", 6); // a comment between frames is skipped
        bytes.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        bytes.append("\x02\x02\x44\x01\x00", 5);
    }
    if (trailer)
        bytes.append('\x3b');
    return bytes;
}

} // namespace

TEST(GifDelays, SumsStoredDelays)
{
    // In the truncated case the last four bytes are the trailer and three bytes of the second
    // frame's image data, so only the first frame's 0.1 seconds count.
    const struct {
        const char* name;
        QByteArray bytes;
        double seconds;
    } cases[] = {
        {"three frames", gif({5, 10, 20}), 0.35},
        {"one of 0.07", gif({7}), 0.07},
        {"no control block counts 0.1", gif({-1}), 0.1},
        {"a stored zero adds nothing", gif({0, 50}), 0.5},
        {"long frame", gif({500}), 5.0},
        {"no frames", gif({}), 0.0},
        {"not a gif", QByteArray("\x89PNG\r\n\x1a\n0000000000000"), 0.0},
        {"empty", QByteArray(), 0.0},
        {"cut short keeps whole frames", gif({10, 20}).left(gif({10, 20}).size() - 4), 0.1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GifDelays::total(c.bytes), c.seconds, 1e-9) << c.name;
}

TEST(GifDelays, LargestDelayIsSixteenBits)
{
    EXPECT_EQ(GifDelays::of(gif({65535, -1})), (QList<double>{655.35, 0.1}));
}
