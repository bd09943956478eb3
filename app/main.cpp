#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "form/command_line.h"
#include "form/form.h"
#include "platform/audio/sound.h"
#include "platform/base/console.h"
#include "platform/base/messages.h"
#include "platform/desktop/desktop_session.h"
#include "platform/vcl/application.h"
#include "platform/vcl/qt_options.h"
#include "platform/vcl/timed_sound.h"

namespace {

// A command line refused: said on standard error, and nothing else happens.
constexpr int ExitRefused = 2;

} // namespace

int main(int argc, char** argv)
{
    // Read before anything needs a display or a bus: --help, --version and a
    // refusal work anywhere. Qt's own options (a restored session's
    // -session ID among them) are Qt's to read.
    const std::vector<std::string> arguments = SplitQtOptions({argv + 1, argv + argc}).own;
    const TCommandLine line = ParseCommandLine(arguments);
    if (line.help || line.version || !line.error.empty())
        UseParentConsole();
    if (line.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "tockwise: %s\n%s\n", line.error.c_str(), TryHelpMessage.c_str());
        return ExitRefused;
    }

    // The program is built here, each part handed what it works with: the
    // desktop session first (it decides whether this launch goes on), then
    // the application, the sound service, the timers' host over it and the
    // window over them all.
    std::unique_ptr<TDesktopSession> desktop;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TSoundService> sound;
    std::unique_ptr<TTimedSound> timedSound;
    std::unique_ptr<TForm1> form;
    try {
        // One window per settings file: a copy already running with this
        // one's takes the options. Only the bus is needed for that, no
        // display: the application comes after.
        desktop = std::make_unique<TDesktopSession>();
        std::string refusal;
        switch (desktop->Claim(TLaunchRequest::FromEnvironment(arguments, TForm1::SettingsFilePath()), refusal)) {
        case TLaunch::HandedOver:
            return 0;
        case TLaunch::Refused:
            std::fprintf(stderr, "tockwise: %s\n", refusal.c_str());
            return ExitRefused;
        case TLaunch::First:
            break;
        }
        app = std::make_unique<TApplication>(argc, argv);
        Application->Initialize();
        Application->SetTitle("Tockwise");
        sound = CreateSystemSoundService();
        timedSound = std::make_unique<TTimedSound>(*app, *sound);
        try {
            // Sets Form1 as its construction begins.
            form = std::make_unique<TForm1>(TFormServices{*timedSound, *desktop});
        } catch (...) {
            Form1 = nullptr;
            throw;
        }
        Application->SetMainForm(form.get());
        Application->Dispatch([&] { form->ApplyCommandLine(line); });
        Application->Run();
    } catch (const std::exception& e) {
        if (Application)
            Application->ShowException(e);
    }
    // The session's objects and the sound service's go while Qt's
    // application object is still there.
    form.reset();
    timedSound.reset();
    sound.reset();
    desktop.reset();
    return 0;
}
