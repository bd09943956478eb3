#include "platform/audio/audio_cue_placement.h"

#include <algorithm>

TCuePlacement::TCuePlacement(int rate, std::chrono::nanoseconds lead, int marginFrames)
    : rate_(rate), lead_(lead), marginFrames_(marginFrames)
{
}

std::int64_t TCuePlacement::FramesOf(std::int64_t index, const TGridStamp& grid, int rate)
{
    // index * numerator * rate / (denominator * 1e9), rounded half up; exact
    // for hours of any grid (the product stays far below 2^127).
    const __int128 n = __int128(index) * grid.periodNumeratorNs * rate;
    const __int128 d = __int128(grid.periodDenominator) * 1'000'000'000;
    const __int128 twice = 2 * n + (n >= 0 ? d : -d);
    return std::int64_t(twice / (2 * d));
}

const TCuePlacement::TAnchor* TCuePlacement::Find(const TGridStamp& grid) const
{
    for (const TAnchor& a : anchors_)
        if (a.used && a.grid == grid)
            return &a;
    return nullptr;
}

std::int64_t TCuePlacement::FrameFor(const TEventStamp& event, const TStreamTiming& timing,
                                     std::optional<std::int64_t> earliest)
{
    const std::int64_t offset = FramesOf(event.index, event.grid, rate_);
    if (const TAnchor* anchor = Find(event.grid)) {
        const std::int64_t frame = anchor->frame + offset;
        if (frame < timing.nextFrame)
            ++late_;
        return frame;
    }
    // The grid's first cue: on the frame asked for as it was due, so that
    // it is heard then plus the output's latency; where that has gone by
    // (it always has: its handler runs at the due time, or a stream has
    // only just started), the first frame it can still reach. The grid
    // counts on from there, and its timer runs `lead` ahead from then on.
    const std::int64_t frame =
        std::max(timing.FrameAt(event.due), earliest.value_or(timing.nextFrame + marginFrames_));
    TAnchor* slot = nullptr;
    for (TAnchor& a : anchors_)
        if (a.used && a.grid.timer == event.grid.timer)
            slot = &a;
    if (!slot) {
        slot = &anchors_[std::size_t(nextSlot_)];
        nextSlot_ = (nextSlot_ + 1) % kTimers;
    }
    *slot = TAnchor{event.grid, frame - offset, true};
    return frame;
}

void TCuePlacement::MoveAnchor(const TEventStamp& event, std::int64_t frame)
{
    for (TAnchor& a : anchors_)
        if (a.used && a.grid == event.grid)
            a.frame = frame - FramesOf(event.index, event.grid, rate_);
}

std::optional<TMonoTime> TCuePlacement::DueFor(const TEventStamp& event, const TStreamTiming& timing) const
{
    const std::optional<std::int64_t> frame = timing.valid ? AnchoredFrame(event) : std::nullopt;
    if (!frame)
        return std::nullopt;
    return timing.TimeOf(*frame) - lead_;
}

std::optional<std::int64_t> TCuePlacement::AnchoredFrame(const TEventStamp& event) const
{
    const TAnchor* anchor = Find(event.grid);
    if (!anchor)
        return std::nullopt;
    return anchor->frame + FramesOf(event.index, event.grid, rate_);
}
