#include "form/form.h"

#include <algorithm>

#include "platform/base/sysutils.h"

void TForm1::Edit1Change(TObject* /*Sender*/)
{
    MinutesText = Edit1->Text();
    const bool allDigits = !MinutesText.empty() &&
        std::all_of(MinutesText.begin(), MinutesText.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!allDigits) {
        // Setting the text runs this handler again, nested, which takes the 1.
        MinutesText = "1";
        Edit1->SetText("1");
        return;
    }
    std::int32_t value = 0;
    if (TryStrToInt(MinutesText, value))  // too many digits: Minutes stays as it was
        Minutes = value;
}

void TForm1::Edit1Exit(TObject* /*Sender*/)
{
    if (Minutes > 60)
        Edit1->SetText("60");
    if (Minutes < 1)
        Edit1->SetText("1");
    DisplayText = IdleClockText();
}

void TForm1::CheckTempoField()
{
    try {
        if (StrToInt(Edit2->Text()) > 240)
            Edit2->SetText("240");
        if (StrToInt(Edit2->Text()) < 30)
            Edit2->SetText("30");
    } catch (const EConvertError&) {
        // Left as typed; START reports it.
    }
}

void TForm1::Edit2Exit(TObject* /*Sender*/)
{
    CheckTempoField();
}

void TForm1::Edit3Exit(TObject* /*Sender*/)
{
    try {
        if (StrToInt(Edit3->Text()) > 120)
            Edit3->SetText("120");
        if (StrToInt(Edit3->Text()) < 1)
            Edit3->SetText("1");
    } catch (const EConvertError&) {
        // Left as typed; the clock step plays no signal for it.
    }
}

void TForm1::CheckBox5Click(TObject* /*Sender*/)
{
    if (CheckBox5->Checked()) {
        Label5->SetCaption("Warn at");
        Edit1->SetEnabled(true);
        UpDown1->SetEnabled(true);
        CountDown = true;  // the idle refresh shows the length within 100 ms
    } else {
        Label5->SetCaption("Signal every");
        Edit1->SetEnabled(false);
        UpDown1->SetEnabled(false);
        CountDown = false;
        DisplayText = "00:00";
    }
}

void TForm1::RadioGroup1Click(TObject* /*Sender*/)
{
    Time44 = RadioGroup1->ItemIndex() == 1;
    CheckBox4->SetEnabled(Time44);  // its check stays as it is
    RunChanged();  // the time is part of what the desktop shows
}

void TForm1::CheckBox8Click(TObject* /*Sender*/)
{
    Form1->SetFormStyle(CheckBox8->Checked() ? TFormStyle::StayOnTop : TFormStyle::Normal);
}

void TForm1::Timer1Timer(TObject* /*Sender*/)
{
    if (!Running && CountDown)
        DisplayText = IdleClockText();
}
