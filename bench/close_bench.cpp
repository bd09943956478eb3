// What closing the window costs in saving the settings: the twelve keys
// written one by one, each its own replace of the file (as a close did
// before), against the window's own close, which gathers them and replaces
// the file once. Both in one run, on the same disk, alternately.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "form/form.h"
#include "platform/vcl/application.h"
#include "platform/ini/inifile.h"
#include "platform/audio/sound.h"
#include "bench/bench_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(const std::function<void()>& step)
{
    const auto t0 = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
    double median, p90, max;
};

Figures Summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::size_t(double(ms.size()) * 0.9)], ms.back()};
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-44s median %8.2f ms  p90 %8.2f ms  max %8.2f ms\n", what, f.median, f.p90, f.max);
}

// The keys of a close, one replace each, in the order the close writes them.
void KeyByKey(TForm1& form)
{
    TIniFile ini("Tockwise.ini");
    const char* section = "TockwiseSettings";
    ini.WriteBool(section, "CountDown", form.CheckBox5->Checked());
    ini.WriteBool(section, "Time44", form.RadioGroup1->ItemIndex() == 1);
    ini.WriteBool(section, "Beat1", form.CheckBox1->Checked());
    ini.WriteBool(section, "Beat2", form.CheckBox2->Checked());
    ini.WriteBool(section, "Beat3", form.CheckBox3->Checked());
    ini.WriteBool(section, "Beat4", form.CheckBox4->Checked());
    ini.WriteBool(section, "TickSound", form.CheckBox6->Checked());
    ini.WriteBool(section, "SignalSound", form.CheckBox7->Checked());
    ini.WriteBool(section, "OnTop", form.CheckBox8->Checked());
    ini.WriteInteger(section, "Minutes", std::atoi(form.Edit1->Text().c_str()));
    ini.WriteInteger(section, "Ticks", std::atoi(form.Edit2->Text().c_str()));
    ini.WriteInteger(section, "Signal", std::atoi(form.Edit3->Text().c_str()));
}

} // namespace

int main(int argc, char** argv)
{
    // No display, never the user's own settings, and a folder on a real disk
    // (the syncs are the cost): under the current folder unless one is given.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string base = argc > 2 ? argv[2] : std::filesystem::current_path().string();
    std::string pattern = base + "/tockwise-close-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror(pattern.c_str());
        return 1;
    }
    const std::string temp = pattern;
    setenv("XDG_CONFIG_HOME", (temp + "/config").c_str(), 1);

    const int count = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    {
        TApplication app(argc, argv);
        app.SetTitle("Tockwise");
        TBenchWindow window(app, std::make_unique<TRecordingSoundService>());
        TForm1& form = *window.form;
        form.SuperTimer1->SetEnabled(false);
        form.SuperTimer2->SetEnabled(false);
        form.Timer1->SetEnabled(false);

        std::printf("Saving the settings at a close, %d runs each, alternately, in %s\n", count, temp.c_str());
        std::vector<double> before, after;
        for (int i = 0; i < count + 2; ++i) {
            // A different value each time, so every save really changes the file.
            form.Edit2->SetText(std::to_string(30 + i % 200));
            const double keyByKey = Milliseconds([&] { KeyByKey(form); });
            form.Edit2->SetText(std::to_string(31 + i % 200));
            const double close = Milliseconds([&] { form.FormClose(nullptr); });
            if (i >= 2) {  // the first two only warm up
                before.push_back(keyByKey);
                after.push_back(close);
            }
        }
        Print("before: twelve replaces, one a key", Summarise(before));
        Print("now: FormClose, one replace", Summarise(after));
    }
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    return 0;
}
