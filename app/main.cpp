#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "form/command_line.h"
#include "form/form.h"
#include "platform/desktop/desktop_session.h"
#include "platform/vcl/application.h"
#include "platform/messages.h"
#include "platform/vcl/sysutils.h"

namespace {

// A command line refused: said on standard error, and nothing else happens.
constexpr int ExitRefused = 2;

} // namespace

int main(int argc, char** argv)
{
    // Read before anything needs a display or a bus: --help, --version and a
    // refusal work anywhere.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const TCommandLine line = ParseCommandLine(arguments);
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

    std::unique_ptr<TApplication> app;
    std::unique_ptr<TForm1> form;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        Application->Initialize();
        Application->SetTitle("Tockwise");
        // One window per session: a copy already running takes the options.
        Application->SetDesktop(std::make_unique<TDesktopSession>());
        std::string refusal;
        switch (Application->Desktop().Claim(arguments, refusal)) {
        case TLaunch::HandedOver:
            return 0;
        case TLaunch::Refused:
            std::fprintf(stderr, "tockwise: %s\n", refusal.c_str());
            return ExitRefused;
        case TLaunch::First:
            break;
        }
        try {
            form = std::make_unique<TForm1>();  // sets Form1 as its construction begins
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
    form.reset();
    return 0;
}
