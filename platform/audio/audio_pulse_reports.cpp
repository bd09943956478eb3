#include "platform/audio/audio_pulse_reports.h"

void TPulseReports::Restart(bool watchFellBehind)
{
    watchFellBehind_ = watchFellBehind;
    have_ = false;
    count_ = 0;
}

TPulseReports::TTaken TPulseReports::Take(const TPulseReport& report, double nsPerFrame)
{
    if (report.ageNs < 0 || report.ageNs > kMaxAgeNs)
        return {};
    const TPoint p{report.arrivalNs - report.ageNs, report.heardFrame};
    TTaken taken;
    taken.verdict = TVerdict::Taken;
    if (!have_) {
        StartAfresh(p);
        taken.paceRestarts = true;
    } else if (p.ns <= last_.ns) {
        return {};  // one already taken, or one held up past a newer one
    } else if (last_.heardFrame - p.heardFrame > kCountBackNs / nsPerFrame) {
        StartAfresh(p);
        taken.paceRestarts = true;
    } else {
        // How much later than the line this report places the stream.
        const double behindNs = double(p.ns - line_.ns) - (p.heardFrame - line_.heardFrame) * nsPerFrame;
        if (watchFellBehind_ && p.ns - sinceNs_ >= kSettleNs && behindNs > double(kFellBehindNs))
            return TTaken{TVerdict::FellBehind, false, line_.ns, line_.heardFrame};
        Keep(p);
    }
    last_ = p;
    line_ = Best(nsPerFrame);
    taken.ns = line_.ns;
    taken.heardFrame = line_.heardFrame;
    return taken;
}

void TPulseReports::StartAfresh(const TPoint& p)
{
    have_ = true;
    sinceNs_ = p.ns;
    count_ = 0;
    Keep(p);
}

// Keeps the report, and lets go of those older than the window (the oldest
// too when all places are taken).
void TPulseReports::Keep(const TPoint& p)
{
    while (count_ > 0 && (count_ == kKept || kept_[std::size_t(first_)].ns < p.ns - kWindowNs)) {
        first_ = (first_ + 1) % kKept;
        --count_;
    }
    kept_[std::size_t((first_ + count_) % kKept)] = p;
    ++count_;
}

// The kept report that places the stream earliest against its pace
// (compared with the oldest, so that the figures stay small).
TPulseReports::TPoint TPulseReports::Best(double nsPerFrame) const
{
    const TPoint& oldest = kept_[std::size_t(first_)];
    auto later = [&](const TPoint& p) {
        return double(p.ns - oldest.ns) - (p.heardFrame - oldest.heardFrame) * nsPerFrame;
    };
    TPoint best = oldest;
    double bestLater = 0;
    for (int i = 1; i < count_; ++i) {
        const TPoint& p = kept_[std::size_t((first_ + i) % kKept)];
        if (const double l = later(p); l < bestLater) {
            best = p;
            bestLater = l;
        }
    }
    return best;
}
