#include "platform/audio/sound_cue_planner.h"

#include <algorithm>

void TCuePlanner::Open(const TStream& stream)
{
    marginFrames_ = stream.bufferFrames;
    changeShiftFrames_ = stream.replaceableFrames;
    lead_ = stream.lead;
    placement_.emplace(stream.rate, lead_, stream.bufferFrames);
    for (auto& [timer, cues] : timers_)
        cues.predicted.clear();
    resuming_ = stream.afterLoss;
}

TStreamTiming TCuePlanner::ChangeLine(const TStreamTiming& timing) const
{
    TStreamTiming line = timing;
    line.frame -= changeShiftFrames_;
    line.nextFrame -= changeShiftFrames_;
    return line;
}

std::int64_t TCuePlanner::FirstReachable(const TStreamTiming& timing, TMonoTime now) const
{
    if (now + kHandOverMargin < timing.TimeOf(timing.nextFrame))
        return timing.nextFrame;
    return timing.nextFrame + marginFrames_;
}

// A frame past the change line's, for the line's rounding; the server's own
// figure, under its lock, still bounds each request in the hand-over.
std::int64_t TCuePlanner::FirstChangeable(const TStreamTiming& timing, TMonoTime now) const
{
    const std::int64_t reachable = FirstReachable(timing, now);
    if (changeShiftFrames_ <= 0 || timing.provisional || timing.nsPerFrame <= 0)
        return reachable;
    return std::min(ChangeLine(timing).FrameAt(now) + 1, reachable);
}

std::optional<TMonoTime> TCuePlanner::DueFor(const TEventStamp& event, const TStreamTiming& timing) const
{
    if (!placement_)
        return std::nullopt;
    return placement_->DueFor(event, ChangeLine(timing));
}

void TCuePlanner::PlanWaiting(const std::vector<TWaitingCue>& waiting, const TStreamTiming& timing,
                              std::optional<std::int64_t> earliest, TMonoTime now, const TCueLookup& cueFor,
                              std::vector<TCueRequest>& requests, std::vector<TAnchoring>& anchoring)
{
    for (const TWaitingCue& w : waiting) {
        TCueRequest request;
        request.samples = cueFor(w.fileName);
        request.bound = earliest;
        if (!w.event || !timing.valid || !placement_) {
            // As soon as the device allows.
            request.frame = earliest;
            requests.push_back(std::move(request));
            continue;
        }
        // Back after a loss, the beat goes on where it was: its timer ran
        // `lead_` ahead of the lost stream's change line, so a cue goes on
        // the frame the new line puts `lead_` after its due time.
        std::optional<std::int64_t> from = earliest;
        const TStreamTiming line = ChangeLine(timing);
        // A grid's first cue where it may go (back after a loss, the grid
        // keeps the beat instead).
        const bool anchors = !resuming_ && !placement_->AnchoredFrame(*w.event);
        if (resuming_) {
            const std::optional<std::int64_t> anchored = placement_->AnchoredFrame(*w.event);
            const std::int64_t onTheBeat = anchored.value_or(line.FrameAt(w.event->due + lead_));
            if (onTheBeat < earliest.value_or(FirstReachable(timing, now))) {
                // Its moment has gone by while the stream started; the grid
                // keeps the beat from it all the same, so that the first of
                // its cues the stream can reach sounds on the beat.
                if (!anchored)
                    placement_->FrameFor(*w.event, line, onTheBeat);
                continue;
            }
            from = onTheBeat;
        }
        resuming_ = false;
        if (anchors)
            anchoring.push_back({requests.size(), *w.event});
        request.frame = placement_->FrameFor(*w.event, line, from);
        request.source = w.event->grid.timer;
        TTimerCues& cues = CuesOf(w.event->grid);
        if (const std::string* predicted = cues.PredictedFor(w.event->index)) {
            // Put on the output ahead: only a different cue needs telling.
            if (*predicted == w.fileName)
                continue;
            request.kind = TCueRequest::TKind::Decision;
            requests.push_back(std::move(request));
            continue;
        }
        // A handler held up past the moment its cue's frame could still be
        // changed, with nothing predicted there (a signal): the cue goes
        // whole on the first frame it can still reach (the request's bound),
        // a little late, rather than cut short, or after the whole queue.
        requests.push_back(std::move(request));
    }
}

void TCuePlanner::HandedOver(const std::vector<TCueRequest>& requests, const std::vector<TAnchoring>& anchoring)
{
    if (!placement_)
        return;
    for (const TAnchoring& a : anchoring) {
        const TCueRequest& r = requests[a.request];
        if (r.taken && r.frame && *r.frame != placement_->AnchoredFrame(a.event))
            placement_->MoveAnchor(a.event, *r.frame);
    }
}

TCuePlanner::TTimerCues& TCuePlanner::CuesOf(const TGridStamp& grid)
{
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const auto& t) { return t.first == grid.timer; });
    if (it == timers_.end())
        it = timers_.insert(timers_.end(), {grid.timer, TTimerCues{grid, {}, {}, {}, {}}});
    if (!(it->second.grid == grid))
        it->second = TTimerCues{grid, {}, {}, {}, {}};
    return it->second;
}

const std::string* TCuePlanner::TTimerCues::PredictedFor(std::int64_t index) const
{
    for (const auto& [i, name] : predicted)
        if (i == index)
            return &name;
    return nullptr;
}

void TCuePlanner::Played(const TEventStamp& event, const std::string& name)
{
    TTimerCues& cues = CuesOf(event.grid);
    cues.playedIndex = event.index;
    cues.played = name;
}

std::optional<TCueRequest> TCuePlanner::Handled(const TEventStamp& event)
{
    TTimerCues& cues = CuesOf(event.grid);
    const std::string played = cues.playedIndex == event.index ? cues.played : std::string();
    std::optional<TCueRequest> silence;
    if (cues.PredictedFor(event.index) && played.empty() && placement_) {
        // Predicted, but its handler played nothing: the prediction goes.
        if (const std::optional<std::int64_t> frame = placement_->AnchoredFrame(event)) {
            silence.emplace();
            silence->kind = TCueRequest::TKind::Decision;
            silence->frame = frame;
            silence->source = event.grid.timer;
        }
    }
    std::erase_if(cues.predicted, [&](const auto& p) { return p.first <= event.index; });
    cues.predictor.Played(event.index, played);
    cues.playedIndex.reset();
    return silence;
}

void TCuePlanner::PredictAhead(const TEventStamp& event, const TStreamTiming& timing, const TCueLookup& cueFor,
                               std::vector<TCueRequest>& requests)
{
    // Most events of an idle window's timers play nothing and anchor no grid:
    // they need not hold the stream still.
    if (!placement_ || !placement_->AnchoredFrame(event))
        return;
    TTimerCues& cues = CuesOf(event.grid);
    TEventStamp next = event;
    next.index = cues.predicted.empty() ? event.index + 1 : cues.predicted.back().first + 1;
    for (; next.index <= event.index + kMaxPredicted; ++next.index) {
        const std::optional<std::int64_t> frame = placement_->AnchoredFrame(next);
        if (!frame)
            break;
        if (std::string name = cues.predictor.Next(next.index); !name.empty()) {
            TCueRequest request;
            request.kind = TCueRequest::TKind::Prediction;
            request.samples = cueFor(name);
            request.frame = frame;
            request.source = event.grid.timer;
            // Where written frames stay as written, closer is too close to be of use.
            request.bound = timing.nextFrame;
            request.index = next.index;
            request.name = std::move(name);
            requests.push_back(std::move(request));
        }
        if (*frame >= timing.nextFrame)
            break;  // the frames it falls in are not yet asked for
    }
}

void TCuePlanner::Predicted(std::vector<TCueRequest>& requests, const TEventStamp& event)
{
    TTimerCues& cues = CuesOf(event.grid);
    for (TCueRequest& request : requests)
        if (request.kind == TCueRequest::TKind::Prediction && request.taken)
            cues.predicted.emplace_back(request.index, std::move(request.name));
}

void TCuePlanner::Forget(const void* timer)
{
    std::erase_if(timers_, [timer](const auto& t) { return t.first == timer; });
}
