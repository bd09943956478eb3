// Where a PulseAudio stream's frames stand, from its buffer metrics and the
// server's reports, worked out by hand for the metrics the backend asks for
// and for the edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "platform/audio/audio_pulse_queue.h"

namespace {

constexpr double kStereo = 2 * sizeof(float);
constexpr double kMono = sizeof(float);

struct TQueueCase {
    const char* what;
    TPulseQueue queue;
    double sinkBytes;
    double aheadFrames;
    double startFrame;
    std::int64_t marginFrames;
    int replaceableFrames;
};

void PrintTo(const TQueueCase& c, std::ostream* os) { *os << c.what; }

class PulseQueueCases : public ::testing::TestWithParam<TQueueCase> {};

TEST_P(PulseQueueCases, TheSinkAndTheQueueLieBetweenAskedForAndHeard)
{
    const TQueueCase& c = GetParam();
    EXPECT_DOUBLE_EQ(c.queue.SinkBytes(), c.sinkBytes);
    EXPECT_DOUBLE_EQ(c.queue.AheadFrames(), c.aheadFrames);
    EXPECT_DOUBLE_EQ(c.queue.StartFrame(), c.startFrame);
    EXPECT_EQ(c.queue.ReplaceableFrames(c.marginFrames), c.replaceableFrames);
}

// 48 kHz stereo float: 250 ms queued (96000 bytes), 95 ms a request (36480
// bytes), so the sink takes 60 ms (23040 bytes, 2880 frames); ahead of the
// ear 7440 + 2880 frames (215 ms); a 30 ms margin is 1440 frames.
INSTANTIATE_TEST_SUITE_P(
    Metrics, PulseQueueCases,
    ::testing::Values(
        TQueueCase{"PulseAudio, the metrics asked for", {96000, 36480, kStereo, false}, 23040, 10320, 7440, 1440, 8880},
        TQueueCase{"PipeWire's server: no sink latency", {96000, 36480, kStereo, true}, 0, 7440, 7440, 1440, 6000},
        TQueueCase{"a request over half the queue: no sink left", {40000, 24000, kStereo, false}, 0, 2000, 2000, 0,
                   2000},
        TQueueCase{"44.1 kHz mono, part of a frame ahead", {44100, 11025, kMono, false}, 22050, 13781.25, 8268.75,
                   441, 13340},
        TQueueCase{"a margin past everything queued: nothing replaceable", {96000, 36480, kStereo, false}, 23040,
                   10320, 7440, 20000, 0}));

struct TReplaceCase {
    const char* what;
    double readFrame;
    double sinkFrames;
    std::int64_t reportNs;
    std::int64_t nowNs;
    double marginFrames;
    std::int64_t written;
    double heard;
    std::int64_t firstReplaceable;
};

void PrintTo(const TReplaceCase& c, std::ostream* os) { *os << c.what; }

class PulseReplaceCases : public ::testing::TestWithParam<TReplaceCase> {};

TEST_P(PulseReplaceCases, AWriteReplacesFromTheMarginPastTheFrameHeardNow)
{
    const TReplaceCase& c = GetParam();
    const double nsPerFrame = 1e9 / 48000;
    const double heard = TPulseQueue::HeardAt(c.readFrame, c.sinkFrames, c.reportNs, c.nowNs, nsPerFrame);
    EXPECT_NEAR(heard, c.heard, 1e-6);
    EXPECT_EQ(TPulseQueue::FirstReplaceable(heard, c.marginFrames, c.written), c.firstReplaceable);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, PulseReplaceCases,
    ::testing::Values(
        TReplaceCase{"at the report itself", 20000, 2880, 1'000'000'000, 1'000'000'000, 1440, 30000, 17120, 18560},
        TReplaceCase{"half a second after it", 20000, 2880, 1'000'000'000, 1'500'000'000, 1440, 60000, 41120, 42560},
        TReplaceCase{"a part frame rounds up, never onto a frame heard", 20000.25, 2880, 0, 0, 1440, 30000, 17120.25,
                     18561},
        TReplaceCase{"nothing written past the margin: none replaceable beyond it", 20000, 2880, 0, 0, 1440, 18000,
                     17120, 18000}));

} // namespace

// A sink held up renders the time it missed at once when it runs again, and
// asks for seconds of our frames in a burst: the frames written then run far
// past what the line says is heard and asked for. A request or two past the
// queue is the usual play of requests, not that.
struct TTakenCase {
    const char* what;
    TPulseQueue queue;
    double heardNow;
    std::int64_t written;
    bool takenFaster;
};

void PrintTo(const TTakenCase& c, std::ostream* os) { *os << c.what; }

class PulseQueueTaken : public ::testing::TestWithParam<TTakenCase> {};

TEST_P(PulseQueueTaken, ABurstOfRequestsIsToldFromTheUsualOnes)
{
    const TTakenCase& c = GetParam();
    EXPECT_EQ(c.queue.TakenFasterThanPlayed(c.heardNow, c.written), c.takenFaster);
}

// The metrics asked for: 10320 frames ahead of the ear, a queue of 12000.
INSTANTIATE_TEST_SUITE_P(
    Requests, PulseQueueTaken,
    ::testing::Values(
        TTakenCase{"steady: a request past what is ahead", {96000, 36480, kStereo, false}, 100000, 114880, false},
        TTakenCase{"a whole queue past what is ahead", {96000, 36480, kStereo, false}, 100000, 122320, false},
        TTakenCase{"a frame more than that", {96000, 36480, kStereo, false}, 100000, 122321, true},
        TTakenCase{"a sink catching up 2.8 s", {96000, 36480, kStereo, false}, 395874, 538017, true},
        TTakenCase{"PipeWire's server: less ahead", {96000, 36480, kStereo, true}, 100000, 119441, true}));

// A stream moved by PipeWire's PulseAudio server: the line since the move
// against the line before it, at the same moment, in frames to put right.
// The line before: frame 48000 heard at 10 s, 48 frames a millisecond.
struct TMoveCase {
    const char* what;
    double heardNow;     // by the line since the move
    std::int64_t nowNs;
    double beforeNsPerFrame;
    std::int64_t putRight;
};

void PrintTo(const TMoveCase& c, std::ostream* os) { *os << c.what; }

class PulseQueueMoved : public ::testing::TestWithParam<TMoveCase> {};

TEST_P(PulseQueueMoved, WhatTheServerDroppedIsPutRightBeyondTheReportsScatter)
{
    const TMoveCase& c = GetParam();
    constexpr double kNoise = 96;  // 2 ms
    EXPECT_EQ(TPulseQueue::FramesToPutRight(48000, 10'000'000'000, c.beforeNsPerFrame, c.heardNow, c.nowNs, kNoise),
              c.putRight);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PulseQueueMoved,
    ::testing::Values(
        TMoveCase{"nothing dropped, a second on", 96000, 11'000'000'000, 1e6 / 48, 0},
        TMoveCase{"1.5 ms ahead: the reports' scatter", 96072, 11'000'000'000, 1e6 / 48, 0},
        TMoveCase{"34 ms dropped: heard that much early", 97632, 11'000'000'000, 1e6 / 48, 1632},
        TMoveCase{"dropped, the old line's own pace", 96000, 11'000'000'000, 1e6 / 47, 1000},
        TMoveCase{"held back 10 ms: frames to leave out", 95520, 11'000'000'000, 1e6 / 48, -480},
        TMoveCase{"no pace known", 97632, 11'000'000'000, 0, 0}));
