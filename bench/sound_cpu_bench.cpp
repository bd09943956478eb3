// What the whole program costs in CPU: the real window, timers and sound
// service (SDL's dummy driver unless SDL_AUDIODRIVER says otherwise), first
// idle with the window open, then ticking at 240 per minute.
//
// Usage: sound_cpu_bench [seconds of each phase, default 60]
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

#include "bench/sound_bench_support.h"
#include "platform/application.h"

namespace {

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TSample {
    double cpu;
    std::chrono::steady_clock::time_point at;
};

TSample Now() { return {ProcessCpuSeconds(), std::chrono::steady_clock::now()}; }

double PercentOfOneCore(const TSample& from, const TSample& to)
{
    return 100.0 * (to.cpu - from.cpu) / std::chrono::duration<double>(to.at - from.at).count();
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = SecondsArgument(argc, argv, 60);
    PrepareBenchFolder();
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    TApplication app(argc, argv);
    app.SetTitle("Tockwise");
    auto form = std::make_unique<TForm1>();
    app.SetMainForm(form.get());

    const auto settle = std::chrono::seconds(2);
    const auto phase = std::chrono::milliseconds(std::llround(seconds * 1000));
    TSample idleFrom{}, idleTo{}, tickFrom{}, tickTo{};
    QTimer::singleShot(settle, [&] { idleFrom = Now(); });
    QTimer::singleShot(settle + phase, [&] {
        idleTo = Now();
        PressStart(*form, "240");
    });
    QTimer::singleShot(2 * settle + phase, [&] { tickFrom = Now(); });
    QTimer::singleShot(2 * settle + 2 * phase, [&] {
        tickTo = Now();
        PressStart(*form, "240");  // STOP
        QApplication::quit();
    });
    app.Run();

    std::printf("whole process, %% of one core over %.0f s each (audio driver %s, Qt platform %s)\n", seconds,
                std::getenv("SDL_AUDIODRIVER"), std::getenv("QT_QPA_PLATFORM"));
    std::printf("idle, window open      %6.3f %%\n", PercentOfOneCore(idleFrom, idleTo));
    std::printf("ticking at 240/min     %6.3f %%\n", PercentOfOneCore(tickFrom, tickTo));
    return 0;
}
