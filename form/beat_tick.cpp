#include "form/form.h"

void TForm1::SuperTimer2Timer(TObject* /*Sender*/)
{
    // The beats the window missed while held up are not played late, but the
    // bar counts them: the accents stay in step with the beat's grid.
    const std::int64_t beats = BeatSteps.Advance(Sound.CurrentEvent());
    try {
        const std::int32_t lastBeat = Time44 ? 3 : 2;
        Beat = Beat < lastBeat ? Beat + 1 : 0;
        if (beats > 1)
            Beat = std::int32_t((Beat + (beats - 1)) % (lastBeat + 1));

        Emphasised = (CheckBox1->Checked() && Beat == 0) || (CheckBox2->Checked() && Beat == 1) ||
                     (CheckBox3->Checked() && Beat == 2) || (CheckBox4->Checked() && Beat == 3);

        // Silent while idle and for the half-second after a signal or finish cue.
        if (Running && !SignalPlayed && CheckBox6->Checked())
            PlayCue(Emphasised ? LoudCue : SoftCue);
    } catch (...) {
        // A tick never interrupts the beat; the next one starts afresh.
    }
}
