#include "platform/audio/audio_frame_clock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kBlockNs = 1'000'000'000;
// A stream's first callbacks come before it really runs (a sound server asks
// for its first buffer at once, then nothing for half a second): the
// envelope is measured only after this.
constexpr std::int64_t kSettleNs = 2'000'000'000;
// The slope needs a few seconds of history before it beats the nominal rate.
constexpr double kMinFitSpanNs = 4e9;
// A block minimum this far off the fit is a jump in the timing, not jitter;
// several blocks in a row must agree before it is absorbed. Only a fit over
// enough blocks can tell: a sound server's requests drift across its own
// grid and wrap round, which a young fit takes for jumps.
constexpr double kJumpNs = 1e6;
constexpr int kMatureBlocks = 16;
// While cues play, how fast the slope may turn, as a fraction of the rate per
// second. Turning bends the grid: at 0.02 ppm a second, a minute of cues
// strays less than a third of a frame from a regular grid. So a measured
// slope turns about that gently, and faster only as the device's timing runs
// away from the grid: a millisecond off allows 0.11 ppm a second, and beyond
// 3 ms the allowance grows with the square of the rest. A crystal's rate never
// gets that far; a pace that is no crystal's (SDL's disk writer, a stream
// under heavy load) may, and a bent grid is better than one that jumps.
// Until the slope has come near a mature fit, the nominal rate may be far
// off: it turns as fast as reaches the fit's within about ten seconds, though
// by no more than 5 ppm a second, which still keeps cues two seconds apart
// within a frame of the spacing before.
constexpr double kGentleTurn = 0.01e-6;
constexpr double kTurnPerGapSecond = 1e-4;
constexpr double kRunawayGapSeconds = 3e-3;
constexpr double kRunawayTurn = 0.25;  // per second squared of gap beyond that
constexpr double kCatchUpSeconds = 10;
constexpr double kMinFastTurn = 1e-6;
constexpr double kMaxFastTurn = 5e-6;
// How far the grid may lie from the fitted line, in units of the minima's
// mean distance from that line, before it turns towards it: the fit cannot
// tell a gap that small from the wander of its own minima (a sound server's
// requests; or a pace that is no crystal's: SDL's disk writer sleeps a whole
// number of milliseconds per buffer and oversleeps by a little), and chasing
// it bends the grid.
constexpr double kWanderBand = 1.0;
// A slope this close to a mature fit counts as measured.
constexpr double kMeasuredWithin = 0.1e-6;
// The fastest the grid closes in on the device's timing, on top of its rate.
constexpr double kMaxCloseRate = 20e-6;
// How far the device's own timing may stray from the grid while cues play
// before the grid moves to it. Callbacks earlier than the grid eat into the
// room a late handler has (the latency less a buffer, 115 ms, less this);
// later ones only lengthen the latency.
constexpr double kEarlyLimitNs = 40e6;
constexpr double kLateLimitNs = 1e9;
// In a pause, the grid moves onto the device's timing when it strays this far.
constexpr double kQuietLimitNs = 0.2e6;
// A fitted rate further off than this is nonsense; no sound card is.
constexpr double kMaxRateError = 0.02;

std::int64_t Ns(TMonoTime t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

TFrameClock::TFrameClock(double nominalRate, std::optional<double> knownRate)
    : nominalNsPerFrame_(1e9 / knownRate.value_or(nominalRate)),
      nsPerFrame_(nominalNsPerFrame_),
      slopeMeasured_(knownRate.has_value())
{
}

double TFrameClock::TimeOf(std::int64_t frame) const
{
    return anchorNs_ + double(frame - anchorFrame_) * nsPerFrame_;
}

double TFrameClock::FitTimeOf(std::int64_t frame) const
{
    return fitNs_ + double(frame - fitFrame_) * fitNsPerFrame_;
}

void TFrameClock::Anchor(double ns, std::int64_t frame, double nsPerFrame)
{
    anchorNs_ = ns;
    anchorFrame_ = frame;
    nsPerFrame_ = nsPerFrame;
}

void TFrameClock::StartPace(TMonoTime now, std::int64_t frame)
{
    if (fitReady_)
        return;  // the fit knows better
    Anchor(double(Ns(now)), frame, nsPerFrame_);
    haveBlockMin_ = false;  // earlier minima were measured against the old line
}

std::int64_t TFrameClock::FrameAt(TMonoTime time) const
{
    return anchorFrame_ + std::llround((double(Ns(time)) - anchorNs_) / nsPerFrame_);
}

void TFrameClock::OnCallback(TMonoTime now, std::int64_t frame, bool quiet)
{
    const std::int64_t t = Ns(now);
    if (!started_) {
        started_ = true;
        Anchor(double(t), frame, nominalNsPerFrame_);
        blockStartNs_ = t;
        firstNs_ = t;
    }

    double late = double(t) - TimeOf(frame);
    // Until the fit is ready, follow the envelope down at once: the stream
    // starts with a burst that fills the sound server's buffer. While cues
    // play, only as far as a late handler's cue needs.
    if (!fitReady_ && (quiet ? late < 0 : late < -kEarlyLimitNs)) {
        Anchor(double(t), frame, nsPerFrame_);
        late = 0;
        haveBlockMin_ = false;  // earlier minima were measured against the old line
    }

    if (!haveBlockMin_ || late < blockMinLate_) {
        haveBlockMin_ = true;
        blockMinLate_ = late;
        blockMinNs_ = t;
        blockMinFrame_ = frame;
    }
    if (t - blockStartNs_ >= kBlockNs) {
        EndBlock(frame, quiet);
        blockStartNs_ = t;
        haveBlockMin_ = false;
    }
}

void TFrameClock::EndBlock(std::int64_t nowFrame, bool quiet)
{
    if (!fitReady_) {
        // Until there is a fit, the line sits on the last block's envelope in a pause.
        if (quiet)
            Anchor(double(blockMinNs_), blockMinFrame_, nsPerFrame_);
        if (blockStartNs_ - firstNs_ < kSettleNs)
            return;
    }
    TPoint p{blockMinNs_ - absorbedNs_, blockMinFrame_};
    if (fitReady_ && historySize_ >= kMatureBlocks) {
        const double off = double(p.ns) - FitTimeOf(p.frame) - typicalNs_;
        if (IsJump(off)) {
            if (candidateCount_ < kJumpBlocks)
                return;  // not yet sure: keep the block out of the fit
            // Blocks in a row agree: the timing jumped. Keep the grid, absorb the jump.
            std::sort(candidates_.begin(), candidates_.end());
            const std::int64_t jump = std::llround(candidates_[kJumpBlocks / 2]);
            absorbedNs_ += jump;
            p.ns -= jump;
        }
        candidateCount_ = 0;
    }
    Push(p);
    fitReady_ = Fit();
    if (!fitReady_)
        return;
    if (!fittedOnce_ && !quiet) {
        // Cues already play on a grid that had only the stream's first,
        // unsteady callbacks to go by: keep it, its offset is a constant
        // latency. The difference is absorbed like a jump until the next pause.
        AbsorbJump(std::llround(FitTimeOf(nowFrame) - TimeOf(nowFrame)));
    }
    fittedOnce_ = true;

    const double gap = FitTimeOf(nowFrame) - TimeOf(nowFrame);
    const double stray = gap + double(absorbedNs_);
    const bool tooFar = stray < -kEarlyLimitNs || stray > kLateLimitNs;
    if (tooFar || (quiet && (std::abs(stray) > kQuietLimitNs || nsPerFrame_ != fitNsPerFrame_))) {
        // Move the grid onto the device's present timing: in a pause that
        // costs nothing; while cues play only when the device is too far off.
        AbsorbJump(-absorbedNs_);  // gives back every jump absorbed
        Anchor(FitTimeOf(nowFrame), nowFrame, fitNsPerFrame_);
        if (std::abs(stray) > kQuietLimitNs)
            ++reanchors_;
    } else if (!quiet) {
        Steer(nowFrame, gap);
    }
    if (historySize_ >= kMatureBlocks && std::abs(nsPerFrame_ / fitNsPerFrame_ - 1.0) <= kMeasuredWithin)
        slopeMeasured_ = true;
}

// While cues play: head for the fitted slope, plus what closes the gap to the
// fitted line, as fast as braking at the allowed turn rate ends it without
// overshoot. The line stays continuous at the present frame.
void TFrameClock::Steer(std::int64_t nowFrame, double gapNs)
{
    // A gap within the device's own wander cannot be told from it: the grid
    // chases only what lies beyond.
    const double beyondWander = std::max(0.0, std::abs(gapNs) - kWanderBand * scatterNs_);
    gapNs = std::copysign(beyondWander, gapNs);
    const double gapSeconds = beyondWander * 1e-9;
    const double off = std::abs(nsPerFrame_ / fitNsPerFrame_ - 1.0);
    const double runaway = std::max(0.0, gapSeconds - kRunawayGapSeconds);
    const double turn = slopeMeasured_
                            ? kGentleTurn + kTurnPerGapSecond * gapSeconds + kRunawayTurn * runaway * runaway
                            : std::clamp(off / kCatchUpSeconds, kMinFastTurn, kMaxFastTurn);
    const double close = std::copysign(std::min(kMaxCloseRate, std::sqrt(2.0 * turn * gapSeconds)), gapNs);
    const double perBlock = turn * double(kBlockNs) * 1e-9;
    const double slope = std::clamp(fitNsPerFrame_ * (1.0 + close), nsPerFrame_ * (1.0 - perBlock),
                                    nsPerFrame_ * (1.0 + perBlock));
    Anchor(TimeOf(nowFrame), nowFrame, slope);
}

// Takes `jumpNs` more of the device's timing out of the history and the fit,
// so that the grid keeps to the timing before it (a negative one gives it back).
void TFrameClock::AbsorbJump(std::int64_t jumpNs)
{
    for (int i = 0; i < historySize_; ++i)
        history_[(historyStart_ + i) % kHistory].ns -= jumpNs;
    fitNs_ -= double(jumpNs);
    absorbedNs_ += jumpNs;
}

// A block minimum far from where minima usually lie, by more than they
// scatter, is a candidate; a jump needs several in a row that agree.
bool TFrameClock::IsJump(double off)
{
    const double threshold = std::max(kJumpNs, 4 * scatterNs_);
    if (std::abs(off) <= threshold) {
        candidateCount_ = 0;
        return false;
    }
    const bool agrees = candidateCount_ == 0 || ((off > 0) == (candidates_[0] > 0) &&
                                                 std::abs(off - candidates_[candidateCount_ - 1]) <= threshold);
    if (!agrees)
        candidateCount_ = 0;
    candidates_[std::size_t(candidateCount_++)] = off;
    return true;
}

void TFrameClock::Push(const TPoint& p)
{
    if (historySize_ < kHistory) {
        history_[(historyStart_ + historySize_) % kHistory] = p;
        ++historySize_;
    } else {
        history_[historyStart_] = p;
        historyStart_ = (historyStart_ + 1) % kHistory;
    }
}

bool TFrameClock::Fit()
{
    if (historySize_ < 3)
        return false;
    const TPoint& first = history_[historyStart_];
    const TPoint& last = history_[(historyStart_ + historySize_ - 1) % kHistory];
    if (double(last.frame - first.frame) * nominalNsPerFrame_ < kMinFitSpanNs)
        return false;
    // A young history cannot yet tell the device's rate from the way its
    // callbacks wander (a sound server's by milliseconds over ten seconds and
    // more): until it can, the nominal rate is the better guess.
    const bool young = historySize_ < kMatureBlocks;
    if (!FitLine(false, 0, young))
        return false;

    // Callbacks are late, never early: fit again through the minima at or
    // below the middle one, which lie nearest the device's own timing.
    std::array<double, kHistory> residuals{};
    double scatter = 0;
    for (int i = 0; i < historySize_; ++i) {
        const TPoint& q = history_[(historyStart_ + i) % kHistory];
        residuals[std::size_t(i)] = double(q.ns) - FitTimeOf(q.frame);
        scatter += std::abs(residuals[std::size_t(i)]);
    }
    std::nth_element(residuals.begin(), residuals.begin() + historySize_ / 2, residuals.begin() + historySize_);
    const double median = residuals[std::size_t(historySize_ / 2)];
    const double fullNs = fitNs_;
    const std::int64_t fullFrame = fitFrame_;
    const double fullSlope = fitNsPerFrame_;
    if (!FitLine(true, median, young)) {
        fitNs_ = fullNs;
        fitFrame_ = fullFrame;
        fitNsPerFrame_ = fullSlope;
    }
    scatterNs_ = scatter / historySize_;
    // Where the minima lie above the lower line, in the middle.
    for (int i = 0; i < historySize_; ++i) {
        const TPoint& q = history_[(historyStart_ + i) % kHistory];
        residuals[std::size_t(i)] = double(q.ns) - FitTimeOf(q.frame);
    }
    std::nth_element(residuals.begin(), residuals.begin() + historySize_ / 2, residuals.begin() + historySize_);
    typicalNs_ = residuals[std::size_t(historySize_ / 2)];
    return true;
}

// Least squares of time against frame, relative to the oldest point; with
// `lowerHalfOnly`, over the points whose residual from the present fit is at
// most `cut`; with `nominalSlope`, only the offset.
bool TFrameClock::FitLine(bool lowerHalfOnly, double cut, bool nominalSlope)
{
    const TPoint& first = history_[historyStart_];
    auto use = [&](const TPoint& q) { return !lowerHalfOnly || double(q.ns) - FitTimeOf(q.frame) <= cut; };
    double n = 0, sx = 0, sy = 0;
    for (int i = 0; i < historySize_; ++i) {
        const TPoint& q = history_[(historyStart_ + i) % kHistory];
        if (!use(q))
            continue;
        n += 1;
        sx += double(q.frame - first.frame);
        sy += double(q.ns - first.ns);
    }
    if (n < 2)
        return false;
    const double mx = sx / n;
    const double my = sy / n;
    double sxx = 0, sxy = 0;
    for (int i = 0; i < historySize_; ++i) {
        const TPoint& q = history_[(historyStart_ + i) % kHistory];
        if (!use(q))
            continue;
        const double dx = double(q.frame - first.frame) - mx;
        sxx += dx * dx;
        sxy += dx * (double(q.ns - first.ns) - my);
    }
    if (sxx <= 0)
        return false;
    const double lo = nominalNsPerFrame_ * (1.0 - kMaxRateError);
    const double hi = nominalNsPerFrame_ * (1.0 + kMaxRateError);
    fitNsPerFrame_ = nominalSlope ? nominalNsPerFrame_ : std::clamp(sxy / sxx, lo, hi);
    fitFrame_ = first.frame;
    fitNs_ = double(first.ns) + my - fitNsPerFrame_ * mx;
    return true;
}
