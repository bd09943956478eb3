// Each timer's cues counted onto the stream's frames, and its next ones put
// on the output ahead of its handler (predicted), then confirmed or replaced
// (decided) when the handler has run.
#include <algorithm>

#include "platform/audio/sound_stream_service_class.h"

// The waiting cues as requests for the mixer; a grid's first one no earlier
// than `earliest` (by default, past the frames already asked for). Anchors
// the grids they begin. Before the server's lock is taken.
void TStreamSoundService::PlanWaiting(const TStreamTiming& timing, std::optional<std::int64_t> earliest,
                                      std::vector<TCueRequest>& requests, std::vector<TAnchoring>& anchoring)
{
    for (TWaiting& w : waiting_) {
        TCueRequest request;
        request.samples = CueFor(w.fileName);
        request.bound = earliest;
        if (!w.event || !timing.valid) {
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
            if (onTheBeat < earliest.value_or(FirstReachable(timing))) {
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

TStreamSoundService::TTimerCues& TStreamSoundService::CuesOf(const TGridStamp& grid)
{
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const auto& t) { return t.first == grid.timer; });
    if (it == timers_.end())
        it = timers_.insert(timers_.end(), {grid.timer, TTimerCues{grid, {}, {}, {}, {}}});
    if (!(it->second.grid == grid))
        it->second = TTimerCues{grid, {}, {}, {}, {}};
    return it->second;
}

const std::string* TStreamSoundService::TTimerCues::PredictedFor(std::int64_t index) const
{
    for (const auto& [i, name] : predicted)
        if (i == index)
            return &name;
    return nullptr;
}

// A timer's handler has returned: what it played (or that it played
// nothing) is taken as decided, and its next cues are put on the output
// ahead.
void TStreamSoundService::Handled(const TEventStamp& event)
{
    TakeReadCues();
    TTimerCues& cues = CuesOf(event.grid);
    const std::string played = cues.playedIndex == event.index ? cues.played : std::string();
    const std::string* predicted = cues.PredictedFor(event.index);
    if (predicted && played.empty() && Mixer() && placement_) {
        // Predicted, but its handler played nothing: the prediction goes.
        if (const std::optional<std::int64_t> frame = placement_->AnchoredFrame(event)) {
            std::vector<TCueRequest> requests(1);
            requests[0].kind = TCueRequest::TKind::Decision;
            requests[0].frame = frame;
            requests[0].source = event.grid.timer;
            HandOverInWritten(requests);
        }
    }
    std::erase_if(cues.predicted, [&](const auto& p) { return p.first <= event.index; });
    cues.predictor.Played(event.index, played);
    cues.playedIndex.reset();
    PredictAhead(event, cues);
}

// Puts the timer's next cues on the output, as far ahead as the frames the
// stream has asked for: where a server keeps a deep queue (PulseAudio),
// every cue in it, so that a prediction is written with the frames it falls
// in instead of over them later; elsewhere, the next one.
void TStreamSoundService::PredictAhead(const TEventStamp& event, TTimerCues& cues)
{
    // Most events of an idle window's timers play nothing and anchor no grid:
    // they need not hold the stream still.
    if (!Mixer() || !placement_ || !placement_->AnchoredFrame(event) || !waiting_.empty() || CheckLost())
        return;
    const TStreamTiming timing = Backend().Timing();
    std::vector<TCueRequest> requests;
    TEventStamp next = event;
    next.index = cues.predicted.empty() ? event.index + 1 : cues.predicted.back().first + 1;
    for (; next.index <= event.index + kMaxPredicted; ++next.index) {
        const std::optional<std::int64_t> frame = placement_->AnchoredFrame(next);
        if (!frame)
            break;
        if (std::string name = cues.predictor.Next(next.index); !name.empty()) {
            TCueRequest request;
            request.kind = TCueRequest::TKind::Prediction;
            request.samples = CueFor(name);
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
    if (requests.empty())
        return;
    HandOverInWritten(requests);
    for (TCueRequest& request : requests)
        if (request.taken)
            cues.predicted.emplace_back(request.index, std::move(request.name));
}
