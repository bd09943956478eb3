// What closing the window costs: the window's own close, as its close box
// asks for it (the close handler saves the settings, one replace of the
// file), from the request until the window has gone, on a real disk. The
// window is shown again between two closes, each with a changed tempo so
// that every close really writes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "form/form.h"
#include "platform/vcl/application.h"
#include "platform/audio/sound.h"
#include "bench/bench_stats.h"
#include "bench/bench_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(const std::function<void()>& step)
{
    const auto t0 = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void Print(const char* what, const std::vector<double>& ms)
{
    std::printf("%-44s median %8.2f ms  p90 %8.2f ms  max %8.2f ms\n", what, Percentile(ms, 0.5),
                Percentile(ms, 0.9), Percentile(ms, 1.0));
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

        std::printf("Closing the window, %d closes, in %s\n", count, temp.c_str());
        std::vector<double> closes;
        for (int i = 0; i < count + 2; ++i) {
            form.Show();
            app.ProcessMessages();
            // A different value each time, so every save really changes the file.
            const std::string tempo = std::to_string(30 + i % 200);
            form.Edit2->SetText(tempo);
            const double close = Milliseconds([&] {
                form.Close();
                app.ProcessMessages();
            });
            std::ifstream saved(TForm1::SettingsFilePath());
            const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
            const std::size_t at = text.find("\nTicks=" + tempo);
            const std::size_t end = at + 7 + tempo.size();
            if (at == std::string::npos || (end < text.size() && text[end] != '\r' && text[end] != '\n'))
                std::fprintf(stderr, "close %d: the tempo %s was not saved\n", i, tempo.c_str());
            if (i >= 2)  // the first two only warm up
                closes.push_back(close);
        }
        Print("the window's close, the settings saved", closes);
    }
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    return 0;
}
