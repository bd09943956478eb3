#pragma once
// The states of the sound service's link to its output stream, the events
// that move it, and the one table of the moves that are allowed. Pure: the
// link (sound_link.h) keeps its state here and moves it only through Apply.
//
//   Idle       no stream; nothing wrong
//   Opening    a stream is being opened on the link's thread
//   Running    the stream is open and the mixer feeds it
//   Lost       the stream went with its server or device; not yet back
//   Reopening  a stream is being opened after a loss (its return is said)
//   Closing    the service is ending: nothing opens any more
//
// A failed opening goes back to where it came from, so a loss stays a loss
// until a stream runs again.

#include <array>
#include <optional>

enum class TLinkState { Idle, Opening, Running, Lost, Reopening, Closing };

enum class TLinkEvent {
    OpenRequested,  // a cue wants a stream and none is open or being opened
    Opened,         // the link's thread has opened and started one
    OpenFailed,     // it could not (said by the backend, or thrown)
    StreamLost,     // the running stream went with its server or device
    IdleTimeout,    // no cue for a while: the stream is closed
    Close,          // the service ends
};

struct TLinkTransition {
    TLinkState from;
    TLinkEvent event;
    TLinkState to;
};

// Every move allowed; any other is a fault in the caller.
inline constexpr std::array kLinkTransitions{
    TLinkTransition{TLinkState::Idle, TLinkEvent::OpenRequested, TLinkState::Opening},
    TLinkTransition{TLinkState::Opening, TLinkEvent::Opened, TLinkState::Running},
    TLinkTransition{TLinkState::Opening, TLinkEvent::OpenFailed, TLinkState::Idle},
    TLinkTransition{TLinkState::Running, TLinkEvent::StreamLost, TLinkState::Lost},
    TLinkTransition{TLinkState::Running, TLinkEvent::IdleTimeout, TLinkState::Idle},
    TLinkTransition{TLinkState::Lost, TLinkEvent::OpenRequested, TLinkState::Reopening},
    TLinkTransition{TLinkState::Reopening, TLinkEvent::Opened, TLinkState::Running},
    TLinkTransition{TLinkState::Reopening, TLinkEvent::OpenFailed, TLinkState::Lost},
    TLinkTransition{TLinkState::Idle, TLinkEvent::Close, TLinkState::Closing},
    TLinkTransition{TLinkState::Opening, TLinkEvent::Close, TLinkState::Closing},
    TLinkTransition{TLinkState::Running, TLinkEvent::Close, TLinkState::Closing},
    TLinkTransition{TLinkState::Lost, TLinkEvent::Close, TLinkState::Closing},
    TLinkTransition{TLinkState::Reopening, TLinkEvent::Close, TLinkState::Closing},
};

// Where `event` moves `state`; nothing when the move is not allowed.
constexpr std::optional<TLinkState> NextLinkState(TLinkState state, TLinkEvent event)
{
    for (const TLinkTransition& t : kLinkTransitions)
        if (t.from == state && t.event == event)
            return t.to;
    return std::nullopt;
}

const char* LinkStateName(TLinkState state);
const char* LinkEventName(TLinkEvent event);

// A state that moves only as the table allows.
class TLinkStateMachine {
public:
    TLinkState State() const { return state_; }
    // Whether a stream is being opened, either way.
    bool IsOpening() const { return state_ == TLinkState::Opening || state_ == TLinkState::Reopening; }
    // Moves on `event`, and says whether it did. A move the table refuses is
    // a fault: it stops a debug build; elsewhere it is said on standard
    // error and the state stays.
    bool Apply(TLinkEvent event);

private:
    TLinkState state_ = TLinkState::Idle;
};
