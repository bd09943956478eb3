#pragma once
// Cue requests, worked out in full before a sound server's lock is taken
// (which frame, which samples, what replaces what), and handed to the mixer
// under it. The hand-over only looks at the first frame the server still
// lets be replaced, known under its lock alone: no lookup, no allocation, no
// disk, no arithmetic beyond a comparison.
//
// Where the server gives no such frame (written frames stay as written, or
// it does not yet know where its stream plays), each request's own `bound`
// stands in for it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_cue_samples.h"

struct TCueRequest {
    enum class TKind {
        Cue,         // plays from `frame` (none: with the next buffer), no earlier than the bound
        Prediction,  // expected on `frame`; dropped where it can no longer be replaced
        Decision,    // replaces the prediction on `frame` (no samples: silence)
        Withdrawal,  // `source`'s cues from the bound (else frame 0) on do not sound
    };
    TKind kind = TKind::Cue;
    TCueSamplesPtr samples;
    // A cue's is set by the hand-over to where it went.
    std::optional<std::int64_t> frame;
    const void* source = nullptr;
    // The first frame it may reach where the server says none.
    std::optional<std::int64_t> bound;
    // The service's own, kept with it: a prediction's event and cue name.
    std::int64_t index = 0;
    std::string name;
    // Set by the hand-over: the mixer took it.
    bool taken = false;
};

// Hands `requests` to `mixer` in order, with `firstReplaceable` as the
// server says it under its lock (none where it does not). Returns the first
// frame they change, from which written frames are rendered again: never
// before the first replaceable one. `Mixer` is TCueMixer, or a test's.
template <class Mixer>
std::optional<std::int64_t> HandOverCues(Mixer& mixer, std::vector<TCueRequest>& requests,
                                         std::optional<std::int64_t> firstReplaceable)
{
    std::optional<std::int64_t> first;
    auto changes = [&](std::int64_t frame) { first = std::min(first.value_or(frame), frame); };
    for (TCueRequest& r : requests) {
        const std::optional<std::int64_t> bound = firstReplaceable ? firstReplaceable : r.bound;
        switch (r.kind) {
        case TCueRequest::TKind::Cue: {
            std::optional<std::int64_t> at = r.frame;
            if (at && bound && *at < *bound)
                at = bound;  // whole, a little late, rather than cut short
            r.frame = at;
            r.taken = mixer.Submit(std::move(r.samples), at, r.source);
            if (at)
                changes(*at);
            break;
        }
        case TCueRequest::TKind::Prediction:
            if (!r.frame || (bound && *r.frame < *bound))
                break;  // too close to be of use
            r.taken = mixer.Predict(std::move(r.samples), *r.frame, r.source);
            if (r.taken)
                changes(*r.frame);
            break;
        case TCueRequest::TKind::Decision:
            if (!r.frame)
                break;
            r.taken = mixer.Decide(std::move(r.samples), *r.frame, r.source);
            changes(*r.frame);
            break;
        case TCueRequest::TKind::Withdrawal: {
            const std::int64_t from = bound.value_or(0);
            r.taken = mixer.Withdraw(r.source, from);
            changes(from);
            break;
        }
        }
    }
    if (first && firstReplaceable && *first < *firstReplaceable)
        first = firstReplaceable;
    return first;
}
