#pragma once
// What every test process shares: one application object, offscreen, a
// recorder in place of the sound device and one in place of the error box.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "form/form.h"
#include "platform/audio/sound.h"
#include "platform/desktop/desktop_session.h"
#include "platform/vcl/application.h"
#include "platform/vcl/timed_sound.h"

// The error reports shown so far (caption and text).
struct TReport {
    std::string caption;
    std::string text;
};

class TRecordingReporter : public TErrorReporter {
public:
    void Show(const std::string& caption, const std::string& text) override { reports.push_back({caption, text}); }
    std::vector<TReport> reports;
};

// Replaces the application's error reporter with a fresh recorder and
// returns it (owned by the application).
TRecordingReporter& FreshReportRecorder();

// What a window is built with in a test: a sound service (a recorder unless
// another is given), the precision timers' host over it, and a desktop
// session (without a bus unless another is given). Declared before the
// window, so it outlives it.
struct TTestServices {
    explicit TTestServices(std::unique_ptr<TSoundService> soundService = std::make_unique<TRecordingSoundService>(),
                           std::unique_ptr<TDesktopSession> desktopSession = TDesktopSession::Offline())
        : sound(std::move(soundService)), timed(*Application, *sound), desktop(std::move(desktopSession))
    {
    }
    // The recorder, where the sound service is one.
    TRecordingSoundService& Recorder() { return dynamic_cast<TRecordingSoundService&>(*sound); }
    operator TFormServices() { return {timed, *desktop}; }

    std::unique_ptr<TSoundService> sound;
    TTimedSound timed;
    std::unique_ptr<TDesktopSession> desktop;
};

// Runs the message loop until `done`; false when 20 s pass first (a
// generous bound: the tests wait for events due within milliseconds).
bool ProcessUntil(const std::function<bool()>& done);

// How often `what` occurs in `text` (a message said once, say).
int CountOf(const std::string& text, const std::string& what);

// A private temporary folder for this test process (the configuration
// folder points into it).
std::string TestTempDir();

// Every control of the window with its name, in the order the window is
// built in (form.h).
std::vector<std::pair<std::string, TControl*>> NamedControls(TForm1& f);
// The control of that name; nullptr when there is none.
TControl* ControlNamed(TForm1& f, const std::string& name);
// The name of a control of the window, "another control" or "none".
std::string NameOf(TForm1& f, const TControl* control);
// The eight setting controls a run locks, in the order it locks them.
std::vector<TControl*> LockedDuringRun(TForm1& f);

// The window's private run state, for tests only.
class TForm1Access {
public:
    explicit TForm1Access(TForm1& f) : f_(f) {}
    std::string& DisplayText() { return f_.DisplayText; }
    TBitmap& FrameBitmap() { return *f_.FrameBitmap; }
    bool& Running() { return f_.Running; }
    bool& Emphasised() { return f_.Emphasised; }
    bool& Time44() { return f_.Time44; }
    bool& CountDown() { return f_.CountDown; }
    bool& SignalPlayed() { return f_.SignalPlayed; }
    std::int32_t& Seconds() { return f_.Seconds; }
    std::int32_t& TicksPerMinute() { return f_.TicksPerMinute; }
    std::int32_t& Beat() { return f_.Beat; }
    std::int32_t& MinutePart() { return f_.MinutePart; }
    std::int32_t& SecondPart() { return f_.SecondPart; }
    std::int32_t& SignalCounter() { return f_.SignalCounter; }
    std::int32_t& HalfPhase() { return f_.HalfPhase; }
    std::int32_t& SavedMinutes() { return f_.SavedMinutes; }
    std::int32_t& Minutes() { return f_.Minutes; }
    std::string& MinutesText() { return f_.MinutesText; }
    TMonoTime& RunStartedAt() { return f_.RunStartedAt; }
    void UpdateDisplay() { f_.UpdateDisplay(); }
    void DrawGlyph(int slot, int digit) { f_.DrawGlyph(slot, digit); }
    std::string IdleClockText() const { return f_.IdleClockText(); }
    std::string RunningClockText() const { return f_.RunningClockText(); }

private:
    TForm1& f_;
};
