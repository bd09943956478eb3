#pragma once
// Where an output stream's frames fall on the system clock.
//
// Cues are counted in frames, so this mapping decides only two things: where
// a grid's first cue goes, and when a timer must run so that its cue's frame
// is still ahead. A millisecond is accuracy enough for both.
//
// A backend that hears from its sound server where the stream is reports it
// directly; one that only sees its callbacks estimates it (TCallbackClock).
// The audio thread publishes it, the GUI thread reads it, without a lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/timer/clock.h"

// Frame F is asked for at TimeOf(F) = timeNs + (F - frame) * nsPerFrame.
struct TStreamTiming {
    bool valid = false;          // the stream runs at its own pace and the line is known
    std::int64_t frame = 0;
    std::int64_t timeNs = 0;     // on the monotonic clock
    double nsPerFrame = 0;       // the device's pace, measured against the system clock
    std::int64_t nextFrame = 0;  // the first frame not yet asked for: a cue before it is late
    // Known only as the stream was started, not yet from the device: good
    // for counting cues in frames, not yet for where they fall in time.
    bool provisional = false;

    TMonoTime TimeOf(std::int64_t f) const;
    // The frame asked for at `t`, to the nearest.
    std::int64_t FrameAt(TMonoTime t) const;
};

// One writer (the audio thread) and any number of readers, which write
// nothing: the writer publishes into two buffers in turn, each behind a
// sequence counter, and a reader reads the buffer published last. A reader
// tries again only when the writer has finished another publication since
// the read began: it never waits on a writer held up in the middle of a
// publication, and the writer never waits. Each reader sees the
// publications in order.
class TStreamTimingSlot {
public:
    void Publish(const TStreamTiming& timing);
    // The latest whole publication.
    TStreamTiming Read() const;

private:
    struct TBuffer {
        std::atomic<std::uint64_t> sequence{0};  // odd while being written
        std::atomic<bool> valid{false};
        std::atomic<bool> provisional{false};
        std::atomic<std::int64_t> frame{0};
        std::atomic<std::int64_t> timeNs{0};
        std::atomic<double> nsPerFrame{0};
        std::atomic<std::int64_t> nextFrame{0};
    };
    std::array<TBuffer, 2> buffers_;
    std::atomic<std::uint64_t> published_{0};  // publications so far; the last is in buffers_[published_ % 2]
};

// A device's pace against the monotonic clock, from two sightings of its
// position a long way apart: the first since Restart, and the latest.
// Sightings good to a millisecond give the pace to 200 ppm at worst over the
// 10 s asked for, better as the stream runs. Pure arithmetic, for the audio
// thread.
class TPaceBaseline {
public:
    // The next sighting starts a new baseline (a new stream, or one moved to
    // another device with a clock of its own).
    void Restart() { have_ = false; }
    // The device stood at `position` (in its own units) at `ns`. Returns its
    // ns per unit once the baseline is long enough, kept within 1 % of
    // `nominalNsPerUnit` (a wilder figure is a glitch, not a device).
    std::optional<double> Sight(std::int64_t ns, double position, double nominalNsPerUnit);

private:
    static constexpr std::int64_t kMinSpanNs = 10'000'000'000;
    static constexpr double kMaxError = 0.01;
    bool have_ = false;
    std::int64_t ns_ = 0;
    double position_ = 0;
};

// Estimates the timing from when the callbacks come, for a backend that knows
// nothing better (SDL).
//
// Callbacks come late but never early once the stream runs at the device's
// pace, so frame F is asked for on the lower envelope of "callback time less
// F times the pace": the line of that slope through the earliest callback of
// the last few seconds. The pace is measured over a long baseline: from the
// earliest callback of the stream's first second to the latest envelope. A stream starts with a
// burst that fills the sound server's buffer; nothing counts until a
// callback comes after a pause. When the callbacks come clearly earlier, or
// clearly later for a few seconds (the server changed its latency, the
// device lost data), the envelope and the baseline start afresh from there.
//
// Pure arithmetic on the audio thread: no allocation, no lock, no system call.
class TCallbackClock {
public:
    // `knownNsPerFrame`: the pace measured on an earlier stream of the device.
    TCallbackClock(int nominalRate, int bufferFrames, std::optional<double> knownNsPerFrame = std::nullopt);

    // At the start of each callback: when it began, and the first of the
    // `frames` frames it asks for.
    void OnCallback(TMonoTime now, std::int64_t frame, int frames);

    TStreamTiming Timing() const { return timing_; }
    // The pace, once measured over a long enough baseline.
    std::optional<double> MeasuredNsPerFrame() const;

private:
    struct TPoint {
        std::int64_t ns;
        std::int64_t frame;
    };
    void EndBlock(std::int64_t nowNs);
    void Restart(const TPoint& p);
    void Update(std::int64_t nextFrame);
    double Lateness(const TPoint& p) const;  // above the published line, in ns

    const double nominalNsPerFrame_;
    const std::int64_t bufferNs_;
    double nsPerFrame_;
    bool measured_;

    bool paced_ = false;
    bool haveLast_ = false;
    std::int64_t lastNs_ = 0;

    // The earliest callback (against the pace) of each of the last few blocks.
    static constexpr int kBlocks = 5;
    std::array<TPoint, kBlocks> blocks_{};
    int blockCount_ = 0;
    int blockNext_ = 0;
    bool haveBlockMin_ = false;
    TPoint blockMin_{};
    std::int64_t blockStartNs_ = 0;

    TPoint baseline_{};
    int settledBlocks_ = 0;  // whole blocks since the envelope started afresh
    int offBlocks_ = 0;      // blocks in a row clearly later than the envelope

    TStreamTiming timing_;
};
