#include "form/form.h"

#include <cstdio>

TForm1* Form1 = nullptr;

TForm1::TForm1(const TFormServices& services) : Sound(services.sound), Desktop(services.desktop)
{
    Form1 = this;
    // The window and its controls as described; both precision timers run
    // from here on, though their events arrive only once the message loop does.
    CreateComponents();
    WireEvents();

    DisplayText.clear();
    MinutesText.clear();
    FrameBitmap = std::make_unique<TBitmap>();
    FrameBitmap->SetSize(137, 54);
    LoadGlyphs();
    Sound.ExpectSounds({LoudCue, SoftCue, MarkCue, FinCue});

    CountDown = true;
    Beat = -1;
    HalfPhase = 0;
    SignalCounter = 0;
    Minutes = 5;
    MinutesText = "5";
    Running = Emphasised = Time44 = SignalPlayed = false;
    Seconds = TicksPerMinute = MinutePart = SecondPart = SavedMinutes = 0;

    // Loads the settings; a failure is reported and construction goes on.
    DoCreate();
    WireDesktop();
}

TForm1::~TForm1()
{
    UnwireDesktop();
    if (Form1 == this)
        Form1 = nullptr;
}

namespace {

std::string TwoDigits(std::int32_t value)
{
    // Below 10 gets a leading zero; anything else keeps its own digits.
    return (value >= 0 && value < 10 ? "0" : "") + std::to_string(value);
}

} // namespace

std::string TForm1::RunningClockText() const
{
    return TwoDigits(MinutePart) + ":" + TwoDigits(SecondPart);
}

std::string TForm1::IdleClockText() const
{
    return TwoDigits(Minutes) + ":00";
}

void TForm1::LockControlPanel()
{
    Edit1->SetEnabled(false);
    Edit2->SetEnabled(false);
    Edit3->SetEnabled(false);
    UpDown1->SetEnabled(false);
    UpDown2->SetEnabled(false);
    UpDown3->SetEnabled(false);
    CheckBox5->SetEnabled(false);
    CheckBox7->SetEnabled(false);
}

void TForm1::UnlockControlPanel(bool keepMinutesLocked)
{
    if (!keepMinutesLocked)
        Edit1->SetEnabled(true);
    Edit2->SetEnabled(true);
    Edit3->SetEnabled(true);
    if (!keepMinutesLocked)
        UpDown1->SetEnabled(true);
    UpDown2->SetEnabled(true);
    UpDown3->SetEnabled(true);
    CheckBox5->SetEnabled(true);
    CheckBox7->SetEnabled(true);
}
