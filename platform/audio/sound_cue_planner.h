#pragma once
// Where the sound service's cues go in the output stream, worked out in
// full before a sound server's lock is taken: each waiting cue counted onto
// its grid's frames, and a timer's next cues put on the output ahead of its
// handler (predicted), then confirmed or replaced (decided) when the handler
// has run. Pure: given the stream's timing, the moment, the waiting cues and
// what each timer played, it returns the requests for the mixer
// (sound_cue_requests.h). It reads no clock and touches neither the backend
// nor the mixer; the service hands the requests over.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_cue_placement.h"
#include "platform/audio/audio_cue_predictor.h"
#include "platform/audio/audio_cue_samples.h"
#include "platform/audio/audio_stream_clock.h"
#include "platform/audio/sound_cue_requests.h"
#include "platform/timer/event_stamp.h"

// A cue handed over this long before the callback that asks for its frames
// begins reaches them (the time from reading the stream's line to the
// mixer's queue, with room for the GUI thread being preempted meanwhile).
// Closer, it goes a buffer later; should the callback begin sooner all the
// same, the mixer starts the cue whole at once.
constexpr auto kHandOverMargin = std::chrono::milliseconds(5);
// A timer's cues put on the output ahead of their handlers, at most: the
// fastest beat (240 a minute) through half a second of queue and more.
constexpr std::int64_t kMaxPredicted = 4;

// A cue waiting for a stream, or for its timing.
struct TWaitingCue {
    std::string fileName;
    std::optional<TEventStamp> event;
    TMonoTime since;
};

class TCuePlanner {
public:
    // A cue's sound by its file's name, at the stream's rate.
    using TCueLookup = std::function<TCueSamplesPtr(const std::string& name)>;

    // What a new stream sets.
    struct TStream {
        int rate = 0;
        int bufferFrames = 0;       // frames per callback
        int replaceableFrames = 0;  // written frames the server still lets be replaced
        std::chrono::nanoseconds lead{};  // how far ahead of a cue's last moment its handler runs
        bool afterLoss = false;
    };
    // A grid's first cue, which anchors it: its request, and its event.
    struct TAnchoring {
        std::size_t request;
        TEventStamp event;
    };

    explicit TCuePlanner(std::chrono::nanoseconds lead) : lead_(lead) {}

    // A stream runs: every grid is anchored afresh in it.
    void Open(const TStream& stream);
    // No stream runs.
    void Close() { placement_.reset(); }
    bool Placing() const { return placement_.has_value(); }
    // Whether the event's grid is anchored in the running stream.
    bool Anchored(const TEventStamp& event) const { return placement_ && placement_->AnchoredFrame(event); }
    // Back after a loss, no cue placed yet.
    bool Resuming() const { return resuming_; }
    std::chrono::nanoseconds Lead() const { return lead_; }
    // Frames asked for may be changed this much later.
    int ChangeShiftFrames() const { return changeShiftFrames_; }

    // The stream's timing as the timers see it: frame F at the last moment
    // it can still be changed (when it is asked for, or, where queued frames
    // may be replaced, when it is heard less a margin).
    TStreamTiming ChangeLine(const TStreamTiming& timing) const;
    // The first frame a cue handed over at `now` still reaches, where
    // written frames stay as written.
    std::int64_t FirstReachable(const TStreamTiming& timing, TMonoTime now) const;
    // The first frame a cue handed over at `now` may still change: where
    // written frames may be replaced and the stream's place is known, the
    // frame on the change line.
    std::int64_t FirstChangeable(const TStreamTiming& timing, TMonoTime now) const;
    // When the event should be due, so that its handler runs `lead` before
    // its cue's last moment; nothing while its grid has no anchor.
    std::optional<TMonoTime> DueFor(const TEventStamp& event, const TStreamTiming& timing) const;

    // The waiting cues as requests for the mixer, in order; a grid's first
    // one no earlier than `earliest` (none: past the frames already asked
    // for). Anchors the grids they begin, each noted in `anchoring`.
    void PlanWaiting(const std::vector<TWaitingCue>& waiting, const TStreamTiming& timing,
                     std::optional<std::int64_t> earliest, TMonoTime now, const TCueLookup& cueFor,
                     std::vector<TCueRequest>& requests, std::vector<TAnchoring>& anchoring);
    // After the hand-over: a grid whose first cue went later than planned
    // (the server's first replaceable frame was later) counts from there.
    void HandedOver(const std::vector<TCueRequest>& requests, const std::vector<TAnchoring>& anchoring);

    // The handler of `event` plays `name`.
    void Played(const TEventStamp& event, const std::string& name);
    // The handler of `event` has returned: what it played (or that it
    // played nothing) is decided. A prediction it did not play is taken
    // back: the silence that replaces it, if one is to be handed over.
    std::optional<TCueRequest> Handled(const TEventStamp& event);
    // The timer's next cues after `event` to put on the output, as far ahead
    // as the frames asked for (where a server keeps a deep queue, every cue
    // in it, so that a prediction is written with the frames it falls in
    // instead of over them later), at most kMaxPredicted events.
    void PredictAhead(const TEventStamp& event, const TStreamTiming& timing, const TCueLookup& cueFor,
                      std::vector<TCueRequest>& requests);
    // The predictions the mixer took are on the output.
    void Predicted(std::vector<TCueRequest>& requests, const TEventStamp& event);
    // The timer is gone, or switched off: what it played is forgotten.
    void Forget(const void* timer);

private:
    // What a timer played and what it is expected to play next.
    struct TTimerCues {
        TGridStamp grid;
        TCuePredictor predictor;
        std::optional<std::int64_t> playedIndex;  // of the event being handled
        std::string played;
        // Put on the output ahead, by event index, earliest first.
        std::vector<std::pair<std::int64_t, std::string>> predicted;
        const std::string* PredictedFor(std::int64_t index) const;
    };
    TTimerCues& CuesOf(const TGridStamp& grid);

    std::optional<TCuePlacement> placement_;  // while a stream runs
    std::vector<std::pair<const void*, TTimerCues>> timers_;
    std::chrono::nanoseconds lead_;
    int marginFrames_ = 0;
    int changeShiftFrames_ = 0;
    bool resuming_ = false;
};
