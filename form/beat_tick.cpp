#include "form/form.h"

void TForm1::SuperTimer2Timer(TObject* /*Sender*/)
{
    try {
        const std::int32_t lastBeat = Time44 ? 3 : 2;
        Beat = Beat < lastBeat ? Beat + 1 : 0;

        Emphasised = (CheckBox1->Checked() && Beat == 0) || (CheckBox2->Checked() && Beat == 1) ||
                     (CheckBox3->Checked() && Beat == 2) || (CheckBox4->Checked() && Beat == 3);

        // Silent while idle and for the half-second after a signal or finish cue.
        if (Running && !SignalPlayed && CheckBox6->Checked())
            PlayCue(Emphasised ? LoudCue : SoftCue);
    } catch (...) {
        // A tick never interrupts the beat; the next one starts afresh.
    }
}
