#include "form/form.h"

#include "platform/base/sysutils.h"

void TForm1::StartStopButtonClick(TObject* /*Sender*/)
{
    if (!Running) {
        // The run ticks at the tempo the field shows: its bounds check comes
        // first, and a text that is no integer stops START before anything
        // has changed (the error goes to the report).
        CheckTempoField();
        const std::int32_t tempo = StrToInt(Edit2->Text());

        Running = true;
        StartStopButton->SetCaption("STOP");
        Beat = -1;
        // The run's first beat is beat 0 whatever its index on the grid, and
        // the clock's events count for the run from here on.
        BeatSteps.Forget();
        RunStartedAt = TMonoClock::now();
        HalfPhase = 0;
        SignalCounter = 0;
        // A cue of the last run, or an idle count-down at zero, must not
        // silence this run's first beat.
        SignalPlayed = false;
        TicksPerMinute = tempo;
        SuperTimer2->SetInterval(std::uint16_t(std::int64_t(480.0 / TicksPerMinute * 125.0)));
        // Whole milliseconds would run 233 per minute at 233.46; the beat
        // period is exactly a minute divided by the tempo.
        SuperTimer2->SetExactPeriod(60'000'000'000LL, TicksPerMinute);
        SuperTimer2->SetEnabled(true);
        // The idle refresh has nothing to do while a run goes: its timer
        // rests, ten fewer wake-ups a second while the window ticks.
        Timer1->SetEnabled(false);
        // Disabling the focused field runs its exit check here, nested.
        LockControlPanel();
    } else {
        Running = false;
        UnlockControlPanel(!CountDown);
        StartStopButton->SetCaption("START");
        SuperTimer2->SetEnabled(false);
        Timer1->SetEnabled(true);
        DisplayText = CountDown ? IdleClockText() : "00:00";
    }

    SavedMinutes = Minutes;
    Seconds = CountDown ? Minutes * 60 : 0;
    RunChanged();
}
