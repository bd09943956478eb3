/*
 * Works out, in frames, how far written audio runs ahead of what is heard, and which part of it
 * can still be replaced. AheadFrames and StartFrame build on SinkBytes, the share counted beyond
 * the stream's own buffer. HeardAt carries a reported position forward to the present, and
 * FramesToPutRight compares two such positions.
 */
#include "platform/audio/audio_pulse_queue.h"

#include <algorithm>
#include <cmath>

double TPulseQueue::SinkBytes() const
{
    return throughPipeWire ? 0.0 : std::max(0.0, tlengthBytes - 2.0 * minreqBytes);
}

// With tlengthBytes 8000, minreqBytes 1000 and 4-byte frames, SinkBytes is 6000 and this gives
// 3250; through PipeWire it gives 1750.
double TPulseQueue::AheadFrames() const { return (tlengthBytes - minreqBytes + SinkBytes()) / frameBytes; }

double TPulseQueue::StartFrame() const { return AheadFrames() - SinkBytes() / frameBytes; }

int TPulseQueue::ReplaceableFrames(std::int64_t marginFrames) const
{
    return int(std::max<std::int64_t>(0, std::llround(AheadFrames()) - marginFrames));
}

double TPulseQueue::HeardAt(double readFrame, double sinkFrames, std::int64_t reportNs, std::int64_t nowNs,
                            double nsPerFrame)
{
    return readFrame - sinkFrames + double(nowNs - reportNs) / nsPerFrame;
}

std::int64_t TPulseQueue::FirstReplaceable(double heardNow, double marginFrames, std::int64_t written)
{
    // Rounded up to keep the whole margin, and never past what was written.
    return std::min(std::int64_t(std::ceil(heardNow + marginFrames)), written);
}

bool TPulseQueue::TakenFasterThanPlayed(double heardNow, std::int64_t written) const
{
    return double(written) > heardNow + AheadFrames() + tlengthBytes / frameBytes;
}

std::int64_t TPulseQueue::FramesToPutRight(double beforeHeard, std::int64_t beforeNs, double beforeNsPerFrame,
                                           double heardNow, std::int64_t nowNs, double noiseFrames)
{
    if (beforeNsPerFrame <= 0)
        return 0;
    // The earlier position already is a heard one, hence no sink frames.
    const double shift = heardNow - HeardAt(beforeHeard, 0, beforeNs, nowNs, beforeNsPerFrame);
    return std::abs(shift) <= noiseFrames ? 0 : std::int64_t(std::llround(shift));
}
