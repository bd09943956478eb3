#include "form/form.h"

#include "platform/base/sysutils.h"

// One clock step per event of the half-second grid. After a hold-up (the
// window stopped, a debugger, a slow swap) the timer hands over only the
// latest event due; the steps of the events it skipped are taken first,
// quietly, so that the clock, the count-down's finish and the signals follow
// the run's time on the grid, not the number of calls.
void TForm1::SuperTimer1Timer(TObject* /*Sender*/)
{
    const std::optional<TEventStamp>& event = Sound.CurrentEvent();
    const std::int64_t steps = ClockSteps.Advance(event);
    try {
        // A signal text that is no integer only silences the signal; the
        // clock itself goes on. It cannot change between the steps taken here.
        std::int32_t signal = 0;
        const std::optional<std::int32_t> signalSeconds =
            TryStrToInt(Edit3->Text(), signal) ? std::optional(signal) : std::nullopt;

        for (std::int64_t back = steps - 1; back > 0; --back) {
            // Due before START (a click handled first after the hold-up):
            // not of this run, and START has set back all a step would change.
            if (Running && DueBefore(*event, back) < RunStartedAt)
                continue;
            ClockHalfStep(signalSeconds, false);
        }
        if (!(event && Running && event->due < RunStartedAt))
            ClockHalfStep(signalSeconds, true);

        UpdateDisplay();
    } catch (...) {
        // The next step starts afresh.
    }
}

// One half-second of the clock: its phase, the signal check, the clock's
// advance, the count-down's finish and the clock text. A step not `heard`
// belongs to an event the window missed: the warning and the count-up signal
// whose moment it was are not played late (the next ones keep their places),
// while a finish sounds, at once, since it ends the run.
void TForm1::ClockHalfStep(std::optional<std::int32_t> signalSeconds, bool heard)
{
    // Half-second phase: 1, 0, 1, 0, ... during a run; the clock moves on the 1s.
    HalfPhase = HalfPhase + 1;
    if (HalfPhase > 1 || !Running)
        HalfPhase = 0;

    // Signal check; a signal text that is no integer matches nothing.
    if (CountDown) {
        // The warning sounds as the remaining time drops from n + 1 to n.
        if (signalSeconds && std::int64_t(*signalSeconds) + 1 == Seconds && CheckBox7->Checked() && HalfPhase > 0 &&
            heard) {
            SignalPlayed = true;
            PlayCue(MarkCue);
        } else {
            SignalPlayed = false;
        }
    } else {
        if (Running && HalfPhase > 0)
            SignalCounter = SignalCounter + 1;
        if (signalSeconds == SignalCounter && CheckBox7->Checked()) {
            // A signal whose moment went by unheard counts as given.
            SignalPlayed = heard;
            if (heard)
                PlayCue(MarkCue);
            SignalCounter = 0;
        } else {
            SignalPlayed = false;
        }
    }

    // Advance the clock.
    if (CountDown) {
        if (Running && Seconds > 0 && HalfPhase > 0)
            Seconds = Seconds - 1;
    } else if (Running && HalfPhase > 0) {
        Seconds = Seconds + 1;
    }

    // Past an hour the clock starts again from zero.
    if (Seconds > 3600)
        Seconds = 0;

    // Count-down finish.
    if (Seconds == 0 && CountDown) {
        SignalPlayed = true;
        const bool finishing = Running;
        if (Running) {
            PlayCue(FinCue);
            DisplayText = "00:00";
            StartStopButton->SetCaption("START");
            UnlockControlPanel(false);
            Timer1->SetEnabled(true);  // the idle refresh, rested for the run
        }
        Running = false;
        if (finishing)
            CountDownFinished();
    }

    MinutePart = Seconds / 60;
    SecondPart = Seconds % 60;
    if (Running)
        DisplayText = RunningClockText();
}
