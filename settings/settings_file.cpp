// Provisional: loading and saving the settings.
#include "logic/form.h"

void TForm1::FormCreate(TObject* /*Sender*/)
{
    CheckBox7->SetChecked(false);
    CheckBox5->SetChecked(true);
    RadioGroup1->SetItemIndex(0);
    DisplayText = IdleClockText();
}

void TForm1::FormClose(TObject* /*Sender*/) {}
