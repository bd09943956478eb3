#include "form/form.h"

#include "form/command_line.h"
#include "platform/desktop/desktop_session.h"
#include "platform/vcl/application.h"
#include "platform/base/messages.h"
#include "platform/base/sysutils.h"

void TForm1::TDesktopWindowOfForm::BringToFront() { form_.BringToFront(); }

bool TForm1::TDesktopWindowOfForm::Focused() const { return form_.Active(); }

void TForm1::TDesktopWindowOfForm::ReportLater(const std::exception& failure)
{
    if (Application)
        Application->ReportLater(failure);
}

// The desktop's media keys and a later launch reach the same handlers that
// a click and typing reach.
void TForm1::WireDesktop()
{
    TDesktopSession& desktop = Desktop;
    DesktopWindow = std::make_unique<TDesktopWindowOfForm>(*this);
    desktop.SetWindow(DesktopWindow.get());
    desktop.OnPlayPause = [this](TObject* sender) { MediaPlayPause(sender); };
    desktop.OnPlay = [this](TObject* sender) { MediaPlay(sender); };
    desktop.OnPause = [this](TObject* sender) { MediaStop(sender); };
    desktop.OnStop = [this](TObject* sender) { MediaStop(sender); };
    desktop.OnCommandLine = [this](const std::vector<std::string>& arguments) { LaterLaunch(arguments); };
    // The notice's "Start again": START, unless a run goes already.
    desktop.OnStartAgain = [this](TObject* sender) { MediaPlay(sender); };
    ReportRunState();
}

void TForm1::UnwireDesktop()
{
    TDesktopSession& desktop = Desktop;
    desktop.SetWindow(nullptr);
    desktop.OnPlayPause = desktop.OnPlay = desktop.OnPause = desktop.OnStop = desktop.OnStartAgain = nullptr;
    desktop.OnCommandLine = nullptr;
    // The window goes: the session may go idle again.
    desktop.AllowIdle();
}

void TForm1::MediaPlayPause(TObject* /*Sender*/)
{
    StartStopButtonClick(StartStopButton);
}

void TForm1::MediaPlay(TObject* /*Sender*/)
{
    if (!Running)
        StartStopButtonClick(StartStopButton);
}

void TForm1::MediaStop(TObject* /*Sender*/)
{
    if (Running)
        StartStopButtonClick(StartStopButton);
}

void TForm1::ApplyCommandLine(const TCommandLine& line)
{
    // Each field as a user fills it: the text typed, then the field left, so
    // its exit check runs.
    if (line.tempo) {
        Edit2->SetText(IntToStr(*line.tempo));
        Edit2Exit(Edit2);
    }
    if (line.beatsPerBar)
        RadioGroup1->SetItemIndex(*line.beatsPerBar == 4 ? 1 : 0);
    if (line.countDownMinutes) {
        CheckBox5->SetChecked(true);
        Edit1->SetText(IntToStr(*line.countDownMinutes));
        Edit1Exit(Edit1);
    }
    if (line.countUpSeconds) {
        CheckBox5->SetChecked(false);
        Edit3->SetText(IntToStr(*line.countUpSeconds));
        Edit3Exit(Edit3);
    }
    ReportRunState();
    if (line.start && !Running)
        StartStopButtonClick(StartStopButton);
}

void TForm1::LaterLaunch(const std::vector<std::string>& arguments)
{
    const TCommandLine line = ParseCommandLine(arguments);
    if (!line.error.empty())
        throw Exception(line.error);
    // The fields a run locks stay as they are, as they do for the keyboard.
    if (Running && line.SetsLockedFields())
        throw Exception(RunLockedMessage);
    ApplyCommandLine(line);
}

void TForm1::ReportRunState()
{
    TDesktopSession& desktop = Desktop;
    desktop.SetPlaying(Running);
    if (Running)
        desktop.KeepAwake("A practice run is going");
    else
        desktop.AllowIdle();
    // The tempo a run ticks at, else the one the field holds (while it holds one).
    std::int32_t tempo = TicksPerMinute;
    if (Running || TryStrToInt(Edit2->Text(), tempo))
        desktop.SetTrackTitle(IntToStr(tempo) + " per minute, " + (Time44 ? "4/4" : "3/4"));
}

void TForm1::CountDownFinished()
{
    ReportRunState();
    // Heard, perhaps not seen: a window out of sight gets a notice.
    if (!Active())
        Desktop.Notify(CountDownEndedSummary, CountDownEndedMessage(SavedMinutes));
}
