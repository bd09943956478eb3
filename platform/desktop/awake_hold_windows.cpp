/*
 * Passes execution state flags to an injectable setter; held_ filters out repeated requests, and
 * the destructor ends a remaining hold.
 */
#include "platform/desktop/awake_hold_windows.h"

#include <windows.h>

#include <utility>

// The header spells out the flag values itself; a mismatch with Windows' own stops the build.
static_assert(TAwakeHold::Continuous == ES_CONTINUOUS);
static_assert(TAwakeHold::SystemRequired == ES_SYSTEM_REQUIRED);
static_assert(TAwakeHold::DisplayRequired == ES_DISPLAY_REQUIRED);

TAwakeHold::TAwakeHold() : TAwakeHold([](unsigned long flags) { SetThreadExecutionState(flags); }) {}

TAwakeHold::TAwakeHold(TSetState setState) : setState_(std::move(setState)) {}

TAwakeHold::~TAwakeHold() { Want(false); }

void TAwakeHold::Want(bool wanted)
{
    if (wanted == held_)
        return;
    held_ = wanted;
    setState_(wanted ? Continuous | SystemRequired | DisplayRequired : Continuous);
}
