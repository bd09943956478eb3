#pragma once
// Where a timer event's cue goes in the output stream, counted in frames.
//
// Each grid of a timer (see TEventStamp) is anchored in the stream by its
// first cue: that cue goes to the first frame it can still reach (a START is
// heard a beat later plus the output's latency, not plus the lead), and the
// event with index k of the grid to anchor + round(k * P * R)
// from then on (P the grid's exact period, R the stream's nominal rate), so
// cues a whole number of periods apart are exactly that many periods of
// frames apart, whatever the callbacks, the load or a stalled window do.
// Grids anchored at different moments keep the relation they had then.
//
// The other way round, it tells a timer when to run so that its handler is
// `lead` ahead of its cue's frame on the stream's clock: the timers follow
// the stream, which drifts against the system clock, and no cue is late.
//
// Pure arithmetic on the GUI thread, with the stream's timing passed in.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/audio/audio_stream_clock.h"
#include "platform/timer/event_stamp.h"

class TCuePlacement {
public:
    // `rate`: the stream's nominal frames per second. A grid's first cue
    // goes at least `marginFrames` past the frames already asked for (a
    // buffer: the callback under way may take the request a buffer later).
    // Made for each stream as it opens, so every grid is anchored afresh in
    // a new one.
    TCuePlacement(int rate, std::chrono::nanoseconds lead, int marginFrames);

    // The frame this event's cue starts on; its grid's first cue anchors the
    // grid, on the frame asked for as it was due but no earlier than
    // `earliest` (by default the margin past the frames already asked for).
    // Needs a valid timing.
    std::int64_t FrameFor(const TEventStamp& event, const TStreamTiming& timing,
                          std::optional<std::int64_t> earliest = std::nullopt);

    // When this event should be due so that its handler runs `lead` before
    // its cue's frame is asked for; nothing when its grid has no anchor (the
    // timer then keeps its own clock).
    std::optional<TMonoTime> DueFor(const TEventStamp& event, const TStreamTiming& timing) const;

    // The event's grid, anchored already, counts from `frame` for this event
    // instead (its first cue went there after all).
    void MoveAnchor(const TEventStamp& event, std::int64_t frame);

    // The frame this event's cue goes on, where its grid is anchored.
    std::optional<std::int64_t> AnchoredFrame(const TEventStamp& event) const;

    // Cues placed on a frame that had already been asked for.
    int LateCues() const { return late_; }

    // round(index * period * rate), period numeratorNs / denominator ns.
    static std::int64_t FramesOf(std::int64_t index, const TGridStamp& grid, int rate);

private:
    struct TAnchor {
        TGridStamp grid;
        std::int64_t frame = 0;  // where index 0 of the grid falls
        bool used = false;
    };
    const TAnchor* Find(const TGridStamp& grid) const;

    const int rate_;
    const std::chrono::nanoseconds lead_;
    const int marginFrames_;
    // One anchor per timer: a new grid of a timer replaces its old one. The
    // window has two precision timers (the clock's and the beat's); the rest
    // is room for timers that come and go (a test's, a benchmark's) without
    // allocating on a cue. A ninth timer takes the oldest slot round robin,
    // and that timer's next cue anchors its grid afresh.
    static constexpr int kTimers = 8;
    std::array<TAnchor, kTimers> anchors_{};
    int nextSlot_ = 0;
    int late_ = 0;
};
