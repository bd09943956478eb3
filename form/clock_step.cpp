#include "form/form.h"

#include "platform/vcl/sysutils.h"

void TForm1::SuperTimer1Timer(TObject* /*Sender*/)
{
    try {
        // Half-second phase: 1, 0, 1, 0, ... during a run; the clock moves on the 1s.
        HalfPhase = HalfPhase + 1;
        if (HalfPhase > 1 || !Running)
            HalfPhase = 0;

        // Signal check. A signal text that is no integer only silences the
        // signal; the clock itself goes on.
        std::int32_t signal = 0;
        const bool haveSignal = TryStrToInt(Edit3->Text(), signal);
        if (CountDown) {
            // The warning sounds as the remaining time drops from n + 1 to n.
            if (haveSignal && std::int64_t(signal) + 1 == Seconds && CheckBox7->Checked() && HalfPhase > 0) {
                SignalPlayed = true;
                PlayCue(MarkCue);
            } else {
                SignalPlayed = false;
            }
        } else {
            if (Running && HalfPhase > 0)
                SignalCounter = SignalCounter + 1;
            if (haveSignal && signal == SignalCounter && CheckBox7->Checked()) {
                SignalPlayed = true;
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

        UpdateDisplay();
    } catch (...) {
        // The next step starts afresh.
    }
}
