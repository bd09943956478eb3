#include "platform/audio/audio_graph_cycles.h"

#include <cmath>

TGraphCycles::TCycle TGraphCycles::Begin(std::int64_t nowNs, std::uint64_t ticks, double ticksPerSecond,
                                         std::int64_t nextFrame, int lastFrames, double nsPerFrame, int rate)
{
    TCycle cycle{nextFrame, true};
    if (have_) {
        const double sinceLastNs = double(nowNs - lastNs_);
        const double unexplainedNs = sinceLastNs - double(ticks - lastTicks_) * 1e9 / ticksPerSecond;
        if (std::abs(unexplainedNs) > kMaxUnexplainedNs) {
            // Where the clock puts this cycle, to the frame: a new driver's
            // cycles fall anywhere among the old one's, and every frame
            // keeps its moment only if the buffer starts exactly there.
            cycle.firstFrame = lastCycleFrame_ + std::llround(sinceLastNs / nsPerFrame);
        } else {
            cycle.firstFrame = CycleFrame(double(ticks - lastTicks_) / ticksPerSecond * rate, nextFrame, lastFrames);
            cycle.paceRestarts = false;
        }
    }
    lastNs_ = nowNs;
    lastTicks_ = ticks;
    lastCycleFrame_ = cycle.firstFrame;
    have_ = true;
    return cycle;
}

std::int64_t TGraphCycles::CycleFrame(double framesSince, std::int64_t nextFrame, int lastFrames) const
{
    const std::int64_t due = lastCycleFrame_ + std::llround(framesSince);
    // Less than half a cycle is rounding where the graph resamples us, not a
    // cycle gone by.
    return due - nextFrame > lastFrames / 2 ? due : nextFrame;
}
