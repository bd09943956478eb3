// Each timer's next cues put on the output ahead of its handler (predicted),
// then confirmed or replaced (decided) when the handler has run: worked out
// by the planner (sound_cue_planner.h), handed over here.
#include "platform/audio/sound_stream_service_class.h"

TCuePlanner::TCueLookup TStreamSoundService::Lookup() const
{
    return [this](const std::string& name) { return CueFor(name); };
}

// A timer's handler has returned: what it played (or that it played
// nothing) is taken as decided, and its next cues are put on the output
// ahead.
void TStreamSoundService::Handled(const TEventStamp& event)
{
    TakeReadCues();
    if (std::optional<TCueRequest> silence = planner_.Handled(event); silence && Mixer()) {
        std::vector<TCueRequest> requests(1, std::move(*silence));
        HandOverInWritten(requests);
    }
    PredictAhead(event);
}

void TStreamSoundService::PredictAhead(const TEventStamp& event)
{
    // Most events of an idle window's timers play nothing and anchor no grid:
    // they need not hold the stream still.
    if (!Mixer() || !waiting_.empty() || !planner_.Anchored(event) || CheckLost())
        return;
    std::vector<TCueRequest> requests;
    planner_.PredictAhead(event, Backend().Timing(), Lookup(), requests);
    if (requests.empty())
        return;
    HandOverInWritten(requests);
    planner_.Predicted(requests, event);
}
