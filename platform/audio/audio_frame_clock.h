#pragma once
// Maps the monotonic clock onto the output stream's frames, learnt from the
// audio callback's own timing. Pure arithmetic: no SDL, no allocation, so the
// audio thread can run it and tests can feed it made-up timings.
//
// The model is a straight line "frame F is asked for at time A + (F - F0) * s".
// Callbacks come late, never early, so the line follows the lower envelope of
// the callback times: the earliest callback of each one-second block, fitted
// over the last minute through the lower half of those minima (the sound
// card's clock drifts against the system's).
//
// A stream's first two seconds are not measured (a sound server asks for a
// buffer at once and then for nothing while it starts). For the first 16
// seconds after that the fit keeps the nominal rate: a sound server's
// callbacks drift across its own request grid and wrap round, by milliseconds
// over ten seconds and more, and a young fit takes that for the device's rate.
//
// In a pause between cues the line is set onto the fit. While cues play it
// stays continuous, so that the grid holds: its slope turns towards the fit's
// so gently that a minute of cues stays within a frame of a regular grid, and
// faster only while the rate is not yet measured or the device's timing runs
// away from the grid; a jump in the callback timing (the sound server changing its latency, an
// underrun, a stall) is absorbed, unless the callbacks come so much earlier
// that a late handler's cue would miss its buffer. The latency so returns to
// its nominal value at the next pause.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/timer/clock.h"

class TFrameClock {
public:
    // `knownRate`: the device's rate against the system clock, measured on an
    // earlier stream; the slope starts there and counts as measured.
    explicit TFrameClock(double nominalRate, std::optional<double> knownRate = std::nullopt);

    // At the start of every callback: when it began, the first frame it
    // renders, and whether cues are in a pause (the grid may move freely).
    void OnCallback(TMonoTime now, std::int64_t frame, bool quiet);

    // The stream has begun to run at the device's pace (after the burst and
    // pause that a sound server starts it with): the line starts from this
    // callback, which comes just before OnCallback for it.
    void StartPace(TMonoTime now, std::int64_t frame);

    // The nearest frame to the one the device asks for at `time`. Cues due a
    // whole period apart land the same number of frames apart, give or take one.
    std::int64_t FrameAt(TMonoTime time) const;

    bool Started() const { return started_; }
    // The current estimate of the device's rate in frames per second of the system clock.
    double FramesPerSecond() const { return 1e9 / nsPerFrame_; }
    // Whether the rate has been measured (or was known), rather than assumed.
    bool RateMeasured() const { return slopeMeasured_; }
    // How often the grid had to move to follow the device.
    int Reanchors() const { return reanchors_; }

private:
    struct TPoint {
        std::int64_t ns;     // callback time, less the jumps absorbed when it came
        std::int64_t frame;
    };

    double TimeOf(std::int64_t frame) const;  // on the model, in ns
    void Anchor(double ns, std::int64_t frame, double nsPerFrame);
    void EndBlock(std::int64_t nowFrame, bool quiet);
    void Push(const TPoint& p);
    bool Fit();
    bool FitLine(bool lowerHalfOnly, double cut, bool nominalSlope);
    bool IsJump(double off);
    double FitTimeOf(std::int64_t frame) const;
    void Steer(std::int64_t nowFrame, double gapNs);
    void AbsorbJump(std::int64_t jumpNs);

    const double nominalNsPerFrame_;  // the device's rate as far as it is known without a fit
    bool started_ = false;

    // The model line.
    double anchorNs_ = 0.0;  // steady-clock ns; a double keeps sub-ns parts, so continuity costs no rounding
    std::int64_t anchorFrame_ = 0;
    double nsPerFrame_;

    std::int64_t firstNs_ = 0;  // the first callback

    // The block being watched: its start and its earliest callback.
    std::int64_t blockStartNs_ = 0;
    bool haveBlockMin_ = false;
    double blockMinLate_ = 0.0;
    std::int64_t blockMinNs_ = 0;
    std::int64_t blockMinFrame_ = 0;

    // Block minima of the last minute, oldest first in ring order.
    static constexpr int kHistory = 64;
    std::array<TPoint, kHistory> history_{};
    int historyStart_ = 0;
    int historySize_ = 0;

    // Jumps in the callback timing absorbed so far, and blocks that suggest a new one.
    std::int64_t absorbedNs_ = 0;
    static constexpr int kJumpBlocks = 3;
    std::array<double, kJumpBlocks> candidates_{};
    int candidateCount_ = 0;

    // The fit over the history: time = fitNs_ + (frame - fitFrame_) * fitNsPerFrame_,
    // through the lower half of the block minima; how far the minima usually
    // lie above it, and how much they scatter.
    bool fitReady_ = false;
    bool fittedOnce_ = false;
    double fitNs_ = 0.0;
    std::int64_t fitFrame_ = 0;
    double fitNsPerFrame_ = 0.0;
    double typicalNs_ = 0.0;
    double scatterNs_ = 0.0;


    // Whether the line's slope has come within reach of a mature fit; until then it may turn fast.
    bool slopeMeasured_ = false;

    int reanchors_ = 0;
};
