#include "platform/audio/audio_stream_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The envelope is the earliest callback of each one-second block, over the
// last few blocks (kBlocks): long enough to include a callback that came on
// time even under load, short enough that the pace assumed before it is
// measured (up to 200 ppm off) costs at most a millisecond.
constexpr std::int64_t kBlockNs = 1'000'000'000;
// The pace is measured over at least this much of the stream: a sound
// server's callbacks wander by a few milliseconds around the device's pace,
// so 10 s gives it to about 200 ppm (no worse than the nominal rate), and it
// gets better as the stream runs: an hour gives it to about 1 ppm.
constexpr std::int64_t kMinBaselineNs = 10'000'000'000;
// Callbacks this much earlier than the envelope, or later for this many
// blocks in a row: the stream's timing has moved (a new latency, lost data).
constexpr double kMovedNs = 5e6;
constexpr int kMovedBlocks = 3;
// No device is further off its nominal rate; SDL's disk writer, which sleeps
// whole milliseconds per buffer, is about 6 % fast.
constexpr double kMaxPaceError = 0.1;

} // namespace

TMonoTime TStreamTiming::TimeOf(std::int64_t f) const
{
    const double ns = double(timeNs) + double(f - frame) * nsPerFrame;
    return TMonoTime(std::chrono::nanoseconds(std::llround(ns)));
}

std::int64_t TStreamTiming::FrameAt(TMonoTime t) const
{
    return frame + std::llround(double(Ns(t) - timeNs) / nsPerFrame);
}

void TStreamTimingSlot::Publish(const TStreamTiming& timing)
{
    // The buffer not read as the latest: a reader that took its index before
    // this publication began reads the other.
    const std::uint64_t n = published_.load(std::memory_order_relaxed) + 1;
    TBuffer& b = buffers_[n % 2];
    const std::uint64_t s = b.sequence.load(std::memory_order_relaxed);
    b.sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    b.valid.store(timing.valid, std::memory_order_relaxed);
    b.provisional.store(timing.provisional, std::memory_order_relaxed);
    b.frame.store(timing.frame, std::memory_order_relaxed);
    b.timeNs.store(timing.timeNs, std::memory_order_relaxed);
    b.nsPerFrame.store(timing.nsPerFrame, std::memory_order_relaxed);
    b.nextFrame.store(timing.nextFrame, std::memory_order_relaxed);
    b.sequence.store(s + 2, std::memory_order_release);
    published_.store(n, std::memory_order_release);
}

TStreamTiming TStreamTimingSlot::Read() const
{
    for (;;) {
        const std::uint64_t n = published_.load(std::memory_order_acquire);
        const TBuffer& b = buffers_[n % 2];
        const std::uint64_t before = b.sequence.load(std::memory_order_acquire);
        // Odd: the writer has published the other buffer since, and writes this one again.
        if (before % 2 != 0)
            continue;
        TStreamTiming t;
        t.valid = b.valid.load(std::memory_order_relaxed);
        t.provisional = b.provisional.load(std::memory_order_relaxed);
        t.frame = b.frame.load(std::memory_order_relaxed);
        t.timeNs = b.timeNs.load(std::memory_order_relaxed);
        t.nsPerFrame = b.nsPerFrame.load(std::memory_order_relaxed);
        t.nextFrame = b.nextFrame.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // Whole, and still the last one published: a buffer written again
        // since the read began may hold a later publication than the one
        // said to be last, and the next read must not go back to that one.
        if (b.sequence.load(std::memory_order_relaxed) == before &&
            published_.load(std::memory_order_relaxed) == n)
            return t;
    }
}

TCallbackClock::TCallbackClock(int nominalRate, int bufferFrames, std::optional<double> knownNsPerFrame)
    : nominalNsPerFrame_(1e9 / nominalRate),
      bufferNs_(std::int64_t(1e9 * bufferFrames / nominalRate)),
      nsPerFrame_(knownNsPerFrame.value_or(nominalNsPerFrame_)),
      measured_(knownNsPerFrame.has_value())
{
}

std::optional<double> TCallbackClock::MeasuredNsPerFrame() const
{
    return measured_ ? std::optional<double>(nsPerFrame_) : std::nullopt;
}

double TCallbackClock::Lateness(const TPoint& p) const
{
    return double(p.ns - timing_.timeNs) - double(p.frame - timing_.frame) * nsPerFrame_;
}

void TCallbackClock::OnCallback(TMonoTime now, std::int64_t frame, int frames)
{
    const std::int64_t t = Ns(now);
    // The burst that fills the server's buffer ends with the first callback
    // that comes after a pause of half a buffer or more.
    if (!paced_) {
        paced_ = haveLast_ && t - lastNs_ >= bufferNs_ / 2;
        haveLast_ = true;
        lastNs_ = t;
        if (!paced_) {
            timing_.nextFrame = frame + frames;
            return;
        }
        Restart({t, frame});
    }
    const TPoint p{t, frame};
    if (!haveBlockMin_ || Lateness(p) < Lateness(blockMin_)) {
        haveBlockMin_ = true;
        blockMin_ = p;
    }
    if (t - blockStartNs_ >= kBlockNs)
        EndBlock(t);
    Update(frame + frames);
}

void TCallbackClock::Restart(const TPoint& p)
{
    blockCount_ = 0;
    blockNext_ = 0;
    haveBlockMin_ = true;
    blockMin_ = p;
    blockStartNs_ = p.ns;
    baseline_ = p;
    settledBlocks_ = 0;
    offBlocks_ = 0;
    timing_.frame = p.frame;
    timing_.timeNs = p.ns;
    timing_.nsPerFrame = nsPerFrame_;
    timing_.valid = true;
}

void TCallbackClock::EndBlock(std::int64_t nowNs)
{
    // How far the block's earliest callback lies from the envelope of the
    // blocks before it. Clearly earlier, once, or clearly later, for a few
    // blocks in a row: the stream's timing has moved, and the envelope and
    // the baseline start afresh from here.
    double off = 0;
    if (blockCount_ > 0) {
        off = -INFINITY;
        for (int i = 0; i < blockCount_; ++i) {
            const TPoint& b = blocks_[std::size_t(i)];
            off = std::max(off, double(blockMin_.ns - b.ns) - double(blockMin_.frame - b.frame) * nsPerFrame_);
        }
    }
    offBlocks_ = off > kMovedNs ? offBlocks_ + 1 : 0;
    if (off < -kMovedNs || offBlocks_ >= kMovedBlocks) {
        Restart(blockMin_);  // which stays the new block's earliest until one comes earlier
        blockStartNs_ = nowNs;
        return;
    }

    blocks_[std::size_t(blockNext_)] = blockMin_;
    blockNext_ = (blockNext_ + 1) % kBlocks;
    blockCount_ = std::min(blockCount_ + 1, kBlocks);
    // The baseline is the earliest callback of the first whole block.
    if (++settledBlocks_ == 1)
        baseline_ = blockMin_;
    if (blockMin_.ns - baseline_.ns >= kMinBaselineNs) {
        // The pace from the baseline to the envelope's point now.
        TPoint latest = blockMin_;
        for (int i = 0; i < blockCount_; ++i)
            if (Lateness(blocks_[std::size_t(i)]) < Lateness(latest))
                latest = blocks_[std::size_t(i)];
        if (latest.frame > baseline_.frame) {
            const double pace = double(latest.ns - baseline_.ns) / double(latest.frame - baseline_.frame);
            nsPerFrame_ = std::clamp(pace, nominalNsPerFrame_ * (1 - kMaxPaceError),
                                     nominalNsPerFrame_ * (1 + kMaxPaceError));
            measured_ = true;
        }
    }
    haveBlockMin_ = false;
    blockStartNs_ = nowNs;
}

// The line of the present pace through the earliest callback of the last
// few blocks and the one under way.
void TCallbackClock::Update(std::int64_t nextFrame)
{
    TPoint best = haveBlockMin_ ? blockMin_ : blocks_[std::size_t((blockNext_ + kBlocks - 1) % kBlocks)];
    auto late = [&](const TPoint& p) { return double(p.ns - best.ns) - double(p.frame - best.frame) * nsPerFrame_; };
    for (int i = 0; i < blockCount_; ++i)
        if (late(blocks_[std::size_t(i)]) < 0)
            best = blocks_[std::size_t(i)];
    timing_.frame = best.frame;
    timing_.timeNs = best.ns;
    timing_.nsPerFrame = nsPerFrame_;
    timing_.nextFrame = nextFrame;
}

std::optional<double> TPaceBaseline::Sight(std::int64_t ns, double position, double nominalNsPerUnit)
{
    if (!have_) {
        have_ = true;
        ns_ = ns;
        position_ = position;
        return std::nullopt;
    }
    if (ns - ns_ < kMinSpanNs || position <= position_)
        return std::nullopt;
    return std::clamp(double(ns - ns_) / (position - position_), nominalNsPerUnit * (1 - kMaxError),
                      nominalNsPerUnit * (1 + kMaxError));
}
