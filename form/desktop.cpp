#include "form/form.h"

#include "form/command_line.h"
#include "platform/desktop/desktop_session.h"
#include "platform/desktop/run_shown.h"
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
    // The desktop shows the idle field's tempo as it is typed or stepped.
    Edit2->OnTextShown = [this](TObject*) { RunChanged(); };
    RunChanged();
}

void TForm1::UnwireDesktop()
{
    TDesktopSession& desktop = Desktop;
    desktop.SetWindow(nullptr);
    desktop.OnPlayPause = desktop.OnPlay = desktop.OnPause = desktop.OnStop = desktop.OnStartAgain = nullptr;
    desktop.OnCommandLine = nullptr;
    Edit2->OnTextShown = nullptr;
    // The window goes: the session may go idle again.
    if (RunShownToDesktop && RunShownToDesktop->running)
        desktop.ShowRun({false, RunShownToDesktop->title, {}});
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

void TForm1::RunChanged()
{
    TRunShown run;
    run.running = Running;
    run.awakeReason = "A practice run is going";
    // The tempo a run ticks at, else the one the field holds (while it holds
    // one; else the last one shown).
    std::int32_t tempo = TicksPerMinute;
    if (Running || TryStrToInt(Edit2->Text(), tempo))
        run.title = IntToStr(tempo) + " per minute, " + (Time44 ? "4/4" : "3/4");
    else if (RunShownToDesktop)
        run.title = RunShownToDesktop->title;
    if (run == RunShownToDesktop)
        return;
    RunShownToDesktop = run;
    Desktop.ShowRun(run);
}

void TForm1::CountDownFinished()
{
    RunChanged();
    // Heard, perhaps not seen: a window out of sight gets a notice.
    if (!Active())
        Desktop.Notify(CountDownEndedSummary, CountDownEndedMessage(SavedMinutes));
}
