#pragma once
// The one window: its controls, the run state of the metronome and the
// clock, and every handler. One class, its methods in form/ by job:
//   run_state.cpp       construction, the clock texts, the lock group
//   clock_step.cpp      the half-second clock step
//   beat_tick.cpp       the beat tick
//   grid_steps.cpp      how far a timer's grid went between two handlers
//   start_stop.cpp      START and STOP
//   cues.cpp            playing a cue
//   clock_picture.cpp   the glyphs and the clock picture
//   layout.cpp          the controls and timers as the window describes them
//   wiring.cpp          handlers onto the controls' events
//   setting_fields.cpp  the fields' checks, the mode, time and on-top boxes,
//                       the idle refresh
//   settings_file.cpp   loading and saving the settings
//   desktop.cpp         the desktop session: media keys, a later launch's
//                       options, the run reported, the notice at the end
// The glyphs themselves are drawn in glyphs/, which needs no window.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form/grid_steps.h"
#include "platform/desktop/desktop_session.h"
#include "platform/desktop/desktop_window.h"
#include "platform/desktop/run_shown.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/timed_sound.h"
#include "platform/vcl/timers.h"

struct TCommandLine;

// What the window uses beyond its own controls, given by whoever builds it;
// both outlive the window.
struct TFormServices {
    TTimedSound& sound;        // the cues, and the host of the precision timers
    TDesktopSession& desktop;  // media keys, notices, keeping the session awake
};

class TForm1 : public TForm {
public:
    explicit TForm1(const TFormServices& services);
    ~TForm1() override;

    // The settings file the window reads and writes (one window per file).
    static std::string SettingsFilePath();

    // Controls, in the order the window lays them out (layout.cpp).
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TBevel* Bevel1 = nullptr;
    TBevel* Bevel2 = nullptr;
    TButton* StartStopButton = nullptr;
    TEdit* Edit1 = nullptr;
    TUpDown* UpDown1 = nullptr;
    TEdit* Edit2 = nullptr;
    TUpDown* UpDown2 = nullptr;
    TCheckBox* CheckBox1 = nullptr;
    TCheckBox* CheckBox2 = nullptr;
    TCheckBox* CheckBox3 = nullptr;
    TCheckBox* CheckBox4 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    TCheckBox* CheckBox5 = nullptr;
    TEdit* Edit3 = nullptr;
    TUpDown* UpDown3 = nullptr;
    TCheckBox* CheckBox6 = nullptr;
    TCheckBox* CheckBox7 = nullptr;
    TPanel* Panel2 = nullptr;
    TPaintBox* PaintBox1 = nullptr;
    TCheckBox* CheckBox8 = nullptr;
    TSuperTimer* SuperTimer1 = nullptr;
    TSuperTimer* SuperTimer2 = nullptr;
    TTimer* Timer1 = nullptr;

    // Handlers.
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender);
    void FormPaint(TObject* Sender);
    void StartStopButtonClick(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void Edit1Exit(TObject* Sender);
    void Edit2Exit(TObject* Sender);
    void Edit3Exit(TObject* Sender);
    void RadioGroup1Click(TObject* Sender);
    void CheckBox5Click(TObject* Sender);
    void CheckBox8Click(TObject* Sender);
    void SuperTimer1Timer(TObject* Sender);
    void SuperTimer2Timer(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    // The desktop's media keys: PlayPause is the button's click; Play starts
    // only an idle window, Pause and Stop stop only a run.
    void MediaPlayPause(TObject* Sender);
    void MediaPlay(TObject* Sender);
    void MediaStop(TObject* Sender);
    // A later launch's options: refused (a failure, nothing changed) when
    // they are bad or set a field that the run going has locked.
    void LaterLaunch(const std::vector<std::string>& arguments);

    // The command line's options, into the fields as if typed and left;
    // then START if asked (a failure of START escapes, as a click's does).
    void ApplyCommandLine(const TCommandLine& line);

    // The run state, readable for tests and the benchmarks.
    const std::string& GetDisplayText() const { return DisplayText; }
    bool IsRunning() const { return Running; }

private:
    friend class TForm1Access;  // tests reach the private state through this
    class TDesktopWindowOfForm;

    TTimedSound& Sound;
    TDesktopSession& Desktop;
    // The window as the desktop session sees it, while wired to it.
    std::unique_ptr<TDesktopWindowOfForm> DesktopWindow;
    // What the desktop was last told of the run.
    std::optional<TRunShown> RunShownToDesktop;

    // Builds the controls and timers: places, sizes, captions, defaults.
    void CreateComponents();
    void WireEvents();
    void WireDesktop();
    void UnwireDesktop();
    // What the desktop shows of the run (whether one goes, its tempo and
    // time) changed, or may have: it is told what changed, once.
    void RunChanged();
    // A count-down reached zero by itself.
    void CountDownFinished();
    // One half-second of the clock step; `heard` false for an event the
    // window missed (its warning or signal is not played late).
    void ClockHalfStep(std::optional<std::int32_t> signalSeconds, bool heard);
    // Draws the twelve clock glyphs into Glyphs.
    void LoadGlyphs();

    // The four cue files, by the names they are installed under.
    static constexpr const char* LoudCue = "loud.wav";  // an accented beat
    static constexpr const char* SoftCue = "soft.wav";  // every other beat
    static constexpr const char* MarkCue = "mark.wav";  // the warning, and each count-up signal
    static constexpr const char* FinCue = "fin.wav";    // the count-down's end
    // Plays one of the four cue files by name.
    void PlayCue(const std::string& cueName);

    void DrawGlyph(int slot, int digit);
    void UpdateDisplay();

    // Texts and steps that several handlers share.
    std::string RunningClockText() const;
    std::string IdleClockText() const;
    void LockControlPanel();
    void UnlockControlPanel(bool keepMinutesLocked);
    // The tempo field's bounds check, shared by its exit check and START.
    void CheckTempoField();

    // Run state.
    std::string DisplayText;
    std::unique_ptr<TBitmap> FrameBitmap;
    std::array<std::unique_ptr<TBitmap>, 12> Glyphs;
    bool Running = false;
    bool Emphasised = false;
    bool Time44 = false;
    bool CountDown = true;
    bool SignalPlayed = false;
    std::int32_t Seconds = 0;
    std::int32_t TicksPerMinute = 0;
    std::int32_t Beat = -1;
    std::int32_t MinutePart = 0;
    std::int32_t SecondPart = 0;
    std::int32_t SignalCounter = 0;
    std::int32_t HalfPhase = 0;
    std::int32_t SavedMinutes = 0;
    std::int32_t Minutes = 5;
    std::string MinutesText = "5";

    // Where the timers' grids have gone (clock_step.cpp, beat_tick.cpp), and
    // when the run started, so that the events of a hold-up are counted.
    TGridSteps ClockSteps;
    TGridSteps BeatSteps;
    TMonoTime RunStartedAt{};
};

// The window as the desktop session sees it: brought to the front as the
// window itself does it, its focus, and the desktop's failed requests in the
// window's error report (desktop.cpp).
class TForm1::TDesktopWindowOfForm final : public TDesktopWindow {
public:
    explicit TDesktopWindowOfForm(TForm1& form) : form_(form) {}
    void BringToFront() override;
    bool Focused() const override;
    void ReportLater(const std::exception& failure) override;

private:
    TForm1& form_;
};

// The main window, from the start of its construction to the end of the program.
extern TForm1* Form1;
