/*
 * Routes the events of the form and its controls to TForm1's member functions, through one adapter
 * that binds each to this form.
 */
#include "form/form.h"

// Which handler each event calls; no other control has one.
void TForm1::WireEvents()
{
    // The closure keeps a bare pointer to the form, so the form must outlive any event that can
    // still fire.
    auto bind = [this](void (TForm1::*handler)(TObject*)) {
        return [this, handler](TObject* sender) { (this->*handler)(sender); };
    };
    OnCreate = bind(&TForm1::FormCreate);
    OnClose = bind(&TForm1::FormClose);
    OnPaint = bind(&TForm1::FormPaint);
    // From here on the controls are dereferenced, so they must exist before this runs.
    StartStopButton->OnClick = bind(&TForm1::StartStopButtonClick);
    Edit1->OnChange = bind(&TForm1::Edit1Change);
    Edit1->OnExit = bind(&TForm1::Edit1Exit);
    Edit2->OnExit = bind(&TForm1::Edit2Exit);
    Edit3->OnExit = bind(&TForm1::Edit3Exit);
    RadioGroup1->OnClick = bind(&TForm1::RadioGroup1Click);
    CheckBox5->OnClick = bind(&TForm1::CheckBox5Click);
    CheckBox8->OnClick = bind(&TForm1::CheckBox8Click);
    SuperTimer1->OnTimer = bind(&TForm1::SuperTimer1Timer);
    SuperTimer2->OnTimer = bind(&TForm1::SuperTimer2Timer);
    Timer1->OnTimer = bind(&TForm1::Timer1Timer);
}
