/*
 * Drives a SampleTimeline with made-up host-clock instants and checks where video frames and audio
 * buffers land in the movie. Video takes two steps: videoTime asks for a movie time, and
 * videoWritten commits it once the frame is really written. The first videoTime call also starts
 * the session, and audio cannot be placed before that. Time spent paused is taken out of the movie
 * for both kinds of media.
 */
#include "core/recording/SampleTimeline.h"

#include <QList>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

constexpr qint64 kS = SampleTimeline::kSecond;
constexpr qint64 kMs = kS / 1000;
// Integer division rounds down, so thirty steps may fall slightly short of a second.
constexpr qint64 kFrame = kS / 30;
constexpr qint64 kT0 = 1000 * kS; // host clock at the start

// Offers a frame at each interval in [from, to) and writes what is accepted.
void frames(SampleTimeline& timeline, qint64 from, qint64 to, QList<qint64>* written = nullptr)
{
    for (qint64 host = from; host < to; host += kFrame) {
        const std::optional<qint64> t = timeline.videoTime(host);
        if (!t)
            continue;
        // Committing is what moves the timeline on. Without it the next call could be given the
        // same time again and frameCount would stay at 0.
        timeline.videoWritten(*t);
        if (written)
            written->append(*t);
    }
}

} // namespace

TEST(SampleTimeline, PauseIsTakenOutOfTheMovie)
{
    SampleTimeline timeline(30);
    QList<qint64> written;
    frames(timeline, kT0, kT0 + 2 * kS, &written);
    timeline.pause(kT0 + 2 * kS);
    frames(timeline, kT0 + 2 * kS, kT0 + 7 * kS, &written); // all dropped
    timeline.resume(kT0 + 7 * kS);
    frames(timeline, kT0 + 7 * kS, kT0 + 10 * kS, &written);

    const qint64 wall = 10 * kS;
    const std::optional<qint64> duration = timeline.duration(kT0 + wall);
    ASSERT_TRUE(duration);
    // 10 s of wall time less the 5 s pause leaves 5 s of movie, give or take one frame.
    EXPECT_NEAR(double(*duration), double(wall - 5 * kS), double(kFrame));
    // Times must rise strictly across the resume too, where the first frame after the gap follows
    // closely on the last one before it.
    for (qsizetype i = 1; i < written.size(); ++i)
        ASSERT_GT(written[i], written[i - 1]) << i;
    EXPECT_LE(written.last(), 5 * kS);
    EXPECT_EQ(timeline.frameCount(), written.size());
}

TEST(SampleTimeline, StopWhilePausedEndsWhereThePauseBegan)
{
    SampleTimeline timeline(30);
    frames(timeline, kT0, kT0 + 2 * kS);
    timeline.pause(kT0 + 3 * kS);
    timeline.pause(kT0 + 4 * kS); // keeps the first instant
    // Frames end just before 2 s, yet the movie runs to the first pause at 3 s. Neither the second
    // pause at 4 s nor the stop at 9 s changes that.
    EXPECT_EQ(timeline.duration(kT0 + 9 * kS), 3 * kS);
}

TEST(SampleTimeline, LastFrameKeepsAFullFrameAndNothingWrittenMeansNoMovie)
{
    SampleTimeline empty(30);
    EXPECT_FALSE(empty.duration(kT0));
    ASSERT_TRUE(empty.videoTime(kT0 + kS)); // session started, the writer refused the frame
    EXPECT_FALSE(empty.duration(kT0 + 2 * kS)) << "a session without a written frame is no movie";

    SampleTimeline one(60);
    ASSERT_EQ(one.videoTime(kT0), 0);
    one.videoWritten(0);
    // Stopping at the instant of the only frame would give a length of 0, so the frame's own 1/60
    // s is counted.
    EXPECT_EQ(one.duration(kT0), kS / 60);
}

TEST(SampleTimeline, VideoOnlyMovesForward)
{
    SampleTimeline timeline(30);
    ASSERT_EQ(timeline.videoTime(kT0), 0);
    timeline.videoWritten(0);
    EXPECT_FALSE(timeline.videoTime(kT0)) << "same time twice";
    EXPECT_FALSE(timeline.videoTime(kT0 - kMs)) << "earlier than the session";
    // A frame refused by the writer is not counted and its time stays free.
    ASSERT_EQ(timeline.videoTime(kT0 + kFrame), kFrame);
    // Asking reserves nothing: with no videoWritten in between, the same host time gets the same
    // answer again.
    EXPECT_EQ(timeline.videoTime(kT0 + kFrame), kFrame);
    EXPECT_EQ(timeline.frameCount(), 1);
}

TEST(SampleTimeline, AudioBeforeTheFirstFrameOrDuringAPauseIsDropped)
{
    SampleTimeline timeline(30);
    EXPECT_FALSE(timeline.placeAudio(0, kT0, 480, 48000)) << "no session yet";
    ASSERT_TRUE(timeline.videoTime(kT0));
    timeline.pause(kT0 + kS);
    // The instant of the pause already counts as paused, so a buffer stamped exactly there is
    // dropped.
    EXPECT_FALSE(timeline.placeAudio(0, kT0 + kS, 480, 48000));
}

TEST(SampleTimeline, AudioIsCutAtTheSessionStartAndJoinsOnWithinTheSlack)
{
    // At 48000 samples a second, 1 ms is 48 samples. The first buffer leaves the track ending at
    // sample 480. A second one at 15 ms belongs at 720, but 240 samples late is within the slack,
    // so it lands at 480. One at 110 ms belongs at 5280, and the 4800 samples between become
    // silence.
    const struct {
        const char* name;
        qint64 host;   // first sample of the second buffer
        // A negative value marks a buffer that must be refused.
        qint64 first;  // where its kept part lands
        int skip;
        qint64 silence;
    } cases[] = {
        {"follows on", kT0 + 10 * kMs, 480, 0, 0},
        {"5 ms late joins on", kT0 + 15 * kMs, 480, 0, 0},
        {"5 ms early is cut", kT0 + 5 * kMs, 480, 240, 0},
        {"100 ms late leaves silence", kT0 + 110 * kMs, 5280, 0, 4800},
        {"wholly behind", kT0 - 20 * kMs, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SampleTimeline timeline(30);
        ASSERT_TRUE(timeline.videoTime(kT0));
        // 720 samples last 15 ms: 240 lie before the session start and are cut, the other 480 are
        // kept.
        const auto first = timeline.placeAudio(1, kT0 - 5 * kMs, 720, 48000);
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(first->firstSample, 0);
        EXPECT_EQ(first->skipFrames, 240) << "5 ms before the first frame are cut";
        const auto second = timeline.placeAudio(1, c.host, 480, 48000);
        if (c.first < 0) {
            EXPECT_FALSE(second) << c.name;
            continue;
        }
        ASSERT_TRUE(second) << c.name;
        EXPECT_EQ(second->firstSample, c.first) << c.name;
        EXPECT_EQ(second->skipFrames, c.skip) << c.name;
        EXPECT_EQ(second->silenceFrames, c.silence) << c.name;
    }
}

TEST(SampleTimeline, AudioStampedInAPauseNeverGoesBackPerTrack)
{
    SampleTimeline timeline(30);
    ASSERT_TRUE(timeline.videoTime(kT0));
    qint64 end[2] = {0, 0};
    // Places one buffer and moves the track's expected end by the samples kept. A dropped buffer
    // leaves the end where it was.
    auto feed = [&](int track, qint64 host, int frames) {
        const auto p = timeline.placeAudio(track, host, frames, 48000);
        if (!p)
            return;
        EXPECT_GE(p->firstSample, end[track]) << "track " << track << " went back";
        // A jump past the end must be reported in full as silence, or sound and picture would
        // drift apart.
        EXPECT_EQ(p->firstSample, end[track] + p->silenceFrames);
        end[track] = p->firstSample + frames - p->skipFrames;
    };
    // 960 samples are 20 ms, so the buffers of a track follow each other without a gap. Track 1
    // runs 3 ms, or 144 samples, behind track 0.
    for (qint64 host = kT0; host < kT0 + 2 * kS; host += 20 * kMs) {
        feed(0, host, 960);
        feed(1, host + 3 * kMs, 960);
    }
    timeline.pause(kT0 + 2 * kS);
    timeline.resume(kT0 + 7 * kS);
    // Buffers captured inside the pause, delivered after the resume.
    for (qint64 host = kT0 + 6 * kS; host < kT0 + 9 * kS; host += 20 * kMs) {
        feed(0, host, 960);
        feed(1, host + 3 * kMs, 960);
    }
    // 2 s before the pause and 2 s after the resume make 192000 samples. One buffer of tolerance
    // is allowed, and track 1 gets 144 more for its offset.
    EXPECT_NEAR(double(end[0]), 4.0 * 48000, 960);
    EXPECT_NEAR(double(end[1]), 4.0 * 48000, 960 + 144);
}
