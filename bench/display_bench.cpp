// What the clock's redraw costs: one UpdateDisplay, as the half-second clock
// step and the paint event run it, in a real offscreen window.
#include <QWidget>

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
#include "platform/audio/sound.h"
#include "tests/support/test_support.h"
#include "bench/bench_window.h"
#include "bench/bench_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median, p99, max, mean;
};

// Runs `step(i)` `count` times after a warm-up and returns its times in microseconds.
Figures Measure(int count, const std::function<void(int)>& step)
{
    for (int i = 0; i < 200; ++i)
        step(i);
    std::vector<double> us(count);
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        step(i);
        us[i] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    }
    double sum = 0;
    for (double v : us)
        sum += v;
    return {Percentile(us, 0.5), Percentile(us, 0.99), Percentile(us, 1.0), sum / count};
}

void Print(const char* what, const Figures& f)
{
    // Share of the half-second between two redraws, at the median.
    std::printf("%-52s median %7.2f us  p99 %7.2f us  max %8.2f us  mean %7.2f us  (%.4f%% of 500 ms)\n", what,
                f.median, f.p99, f.max, f.mean, f.median / 5000.0);
}

} // namespace

int main(int argc, char** argv)
{
    // No display and never the user's own settings.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/tockwise-bench-XXXXXX";
    const std::string temp = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (temp + "/config").c_str(), 1);

    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    {
        TApplication app(argc, argv);
        app.SetTitle("Tockwise");
        TBenchWindow window(app, std::make_unique<TRecordingSoundService>());
        TForm1& form = *window.form;
        // Only the redraws under test run.
        form.SuperTimer1->SetEnabled(false);
        form.SuperTimer2->SetEnabled(false);
        form.Timer1->SetEnabled(false);
        form.Show();
        app.ProcessMessages();
        TForm1Access a(form);

        std::printf("UpdateDisplay, %d runs each, device pixel ratio %.2f\n", count,
                    form.PaintBox1->Widget()->devicePixelRatioF());

        // Idle: the same "05:00" with the lit colon every half-second.
        a.DisplayText() = "05:00";
        a.Running() = false;
        a.HalfPhase() = 0;
        Print("idle, clock unchanged", Measure(count, [&](int) { a.UpdateDisplay(); }));

        // Running: every call shows a new picture (the colon blinks, the seconds move).
        a.Running() = true;
        Print("running, clock changed every call", Measure(count, [&](int i) {
                  a.HalfPhase() = i & 1;
                  const int s = (i / 2) % 3600;
                  a.DisplayText() = std::string{char('0' + s / 600), char('0' + s / 60 % 10), ':',
                                                char('0' + s % 60 / 10), char('0' + s % 10)};
                  a.UpdateDisplay();
              }));

        // The same, with the paint box's repaint that a change schedules.
        Print("running, changed, plus the paint box's repaint", Measure(count, [&](int i) {
                  a.HalfPhase() = i & 1;
                  a.UpdateDisplay();
                  form.PaintBox1->Widget()->repaint();
              }));
    }
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    return 0;
}
