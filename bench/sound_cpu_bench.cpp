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
#include <ctime>
#include <sys/resource.h>

#include "bench/sound_bench_support.h"
#include "platform/vcl/application.h"
#include "bench/bench_window.h"

namespace {

// CPU time of all threads, to the nanosecond (getrusage counts in ticks).
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Context switches of all threads: how often the process woke up, whatever a
// wake-up costs on this machine.
long ContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

struct TSample {
    double cpu;
    long switches;
    std::chrono::steady_clock::time_point at;
};

TSample Now() { return {ProcessCpuSeconds(), ContextSwitches(), std::chrono::steady_clock::now()}; }

double Seconds(const TSample& from, const TSample& to) { return std::chrono::duration<double>(to.at - from.at).count(); }

void PrintPhase(const char* name, const TSample& from, const TSample& to)
{
    std::printf("%-22s %6.3f %%   %6.1f wake-ups/s\n", name, 100.0 * (to.cpu - from.cpu) / Seconds(from, to),
                double(to.switches - from.switches) / Seconds(from, to));
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = SecondsArgument(argc, argv, 60);
    PrepareBenchFolder();
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    TApplication app(argc, argv);
    app.SetTitle("Tockwise");
    TBenchWindow window(app, CreateSystemSoundService());
    std::unique_ptr<TForm1>& form = window.form;
    app.SetMainForm(form.get());

    // Idle is measured once the sound device has closed (20 s after the last cue).
    const auto idleSettle = std::chrono::seconds(25);
    const auto tickSettle = std::chrono::seconds(2);
    const auto phase = std::chrono::milliseconds(std::llround(seconds * 1000));
    TSample idleFrom{}, idleTo{}, tickFrom{}, tickTo{};
    QTimer::singleShot(idleSettle, [&] { idleFrom = Now(); });
    QTimer::singleShot(idleSettle + phase, [&] {
        idleTo = Now();
        PressStart(*form, "240");
    });
    QTimer::singleShot(idleSettle + tickSettle + phase, [&] { tickFrom = Now(); });
    QTimer::singleShot(idleSettle + tickSettle + 2 * phase, [&] {
        tickTo = Now();
        PressStart(*form, "240");  // STOP
        QApplication::quit();
    });
    app.Run();

    std::printf("whole process, %% of one core over %.0f s each (audio driver %s, Qt platform %s)\n", seconds,
                std::getenv("SDL_AUDIODRIVER"), std::getenv("QT_QPA_PLATFORM"));
    PrintPhase("idle, window open", idleFrom, idleTo);
    PrintPhase("ticking at 240/min", tickFrom, tickTo);
    return 0;
}
