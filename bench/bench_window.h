#pragma once
// The window as the benchmarks build it: over the sound service they give
// it, with the precision timers' host over that and no desktop session.

#include <memory>
#include <utility>

#include "form/form.h"
#include "platform/audio/sound.h"
#include "platform/desktop/desktop_session.h"
#include "platform/vcl/application.h"
#include "platform/vcl/timed_sound.h"

struct TBenchWindow {
    TBenchWindow(TApplication& application, std::unique_ptr<TSoundService> soundService)
        : sound(std::move(soundService)),
          timed(application, *sound),
          desktop(TDesktopSession::Offline()),
          form(std::make_unique<TForm1>(TFormServices{timed, *desktop}))
    {
    }

    // The window goes first, the sound service (closing its devices) last.
    std::unique_ptr<TSoundService> sound;
    TTimedSound timed;
    std::unique_ptr<TDesktopSession> desktop;
    std::unique_ptr<TForm1> form;
};
