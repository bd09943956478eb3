#include "platform/audio/audio_cue_predictor.h"

void TCuePredictor::Played(std::int64_t index, const std::string& name)
{
    if (count_ > 0 && index != lastIndex_ + 1)
        count_ = 0;
    lastIndex_ = index;
    names_[std::size_t(next_)] = name;
    next_ = (next_ + 1) % kHistory;
    if (count_ < kHistory)
        ++count_;
}

const std::string& TCuePredictor::Back(int n) const
{
    return names_[std::size_t((next_ - n + kHistory) % kHistory)];
}

std::string TCuePredictor::Next(std::int64_t index) const
{
    if (count_ == 0 || index <= lastIndex_)
        return {};
    const std::int64_t ahead = index - lastIndex_;  // 1: the next one
    // The shortest cycle that the whole history follows and that has been
    // seen twice; failing that, the latest cue again if it came twice in a
    // row (a beat just started), else nothing: a signal that came once is
    // not expected again at once.
    for (int cycle = 1; cycle <= kMaxCycle && 2 * cycle <= count_; ++cycle) {
        bool follows = true;
        for (int n = 1; n + cycle <= count_ && follows; ++n)
            follows = Back(n) == Back(n + cycle);
        if (follows)
            return Back(cycle - int((ahead - 1) % cycle));
    }
    return count_ >= 2 && Back(1) == Back(2) ? Back(1) : std::string();
}
