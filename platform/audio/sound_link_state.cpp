/*
 * Moves the link's state by looking each event up in the transition table, and names states and
 * events for the message a refused move prints.
 */
#include "platform/audio/sound_link_state.h"

#include <cassert>
#include <cstdio>

const char* LinkStateName(TLinkState state)
{
    switch (state) {
    case TLinkState::Idle: return "Idle";
    case TLinkState::Opening: return "Opening";
    case TLinkState::Running: return "Running";
    case TLinkState::Lost: return "Lost";
    case TLinkState::Reopening: return "Reopening";
    case TLinkState::Closing: return "Closing";
    }
    // Reached only by a value outside the enumeration; without a default label, compilers can warn
    // of a forgotten state.
    return "?";
}

const char* LinkEventName(TLinkEvent event)
{
    switch (event) {
    case TLinkEvent::OpenRequested: return "OpenRequested";
    case TLinkEvent::Opened: return "Opened";
    case TLinkEvent::OpenFailed: return "OpenFailed";
    case TLinkEvent::StreamLost: return "StreamLost";
    case TLinkEvent::IdleTimeout: return "IdleTimeout";
    case TLinkEvent::Close: return "Close";
    }
    return "?";
}

bool TLinkStateMachine::Apply(TLinkEvent event)
{
    const std::optional<TLinkState> next = NextLinkState(state_, event);
    if (!next) {
        std::fprintf(stderr, "tockwise: sound link: %s refused in state %s\n", LinkEventName(event),
                     LinkStateName(state_));
        // A literal's address is never null, so this fails whenever asserts are on; the message is
        // printed first because the assert aborts.
        assert(!"a sound link move the table refuses");
        return false;
    }
    state_ = *next;
    return true;
}
