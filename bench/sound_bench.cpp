// How exactly the ticks land in the audio: the real window, precision timer
// and sound service tick at 240 per minute into SDL's disk driver, the GUI
// thread stalls for 30 ms on every fourth beat, and the tick onsets are found
// in the written samples. Side by side in the same run: a second service that
// ignores the due time and plays each cue as soon as it can.
//
// Usage: sound_bench [seconds of ticking, default 60]
//        SOUND_BENCH_DEVICE=pulseaudio sound_bench [seconds]   (ticks through that device only)
//        sound_bench --analyse recording.raw
// With SOUND_BENCH_DUMP=file, each onset's beat number and deviation in
// samples are appended to that file, one block per placement; with
// SOUND_BENCH_WARMUP=seconds, START comes that long after the window opened
// (default 20); with SOUND_BENCH_REOPEN=1 the stream closes when idle (see
// BenchService); with SOUND_BENCH_DUES=file, each beat event's due time
// (monotonic clock, ns) is written to that file, one a line; with
// SOUND_BENCH_PAINTS=file, for each time the clock picture reached the
// screen, that moment and the due time of the clock step that painted it;
// with SOUND_BENCH_BPM=n, the ticks go at n a minute instead of 240; with
// SOUND_BENCH_STALL_MS=n, the GUI thread stalls n ms instead of 30.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/sound_bench_support.h"
#include "tests/support/onsets.h"
#include "platform/vcl/application.h"
#include "platform/audio/sound.h"
#include "bench/bench_window.h"
#include "bench/bench_stats.h"

namespace {

constexpr int kRate = 48000;  // the disk driver takes the rate the service asks for
// The stream is not closed in the warm-up (the disk driver would start its
// file afresh), unless SOUND_BENCH_REOPEN is set: then it closes after 20 s
// without a cue, as in the program, and a warm-up longer than that makes the
// first tick open it again.
// Through a named device, the service the program would choose for it (a
// sound server's own backend for "pulseaudio" or "pipewire").
std::unique_ptr<TSoundService> BenchService()
{
    const auto idle = std::getenv("SOUND_BENCH_REOPEN") ? std::chrono::milliseconds(std::chrono::seconds(20))
                                                        : std::chrono::milliseconds(std::chrono::hours(1));
    if (std::getenv("SOUND_BENCH_DEVICE"))
        return CreateSystemSoundService(idle);
    return CreateSdlSoundService(idle);
}

// Plays every cue through both services.
class TTeeSound : public TSoundService {
public:
    TTeeSound(std::unique_ptr<TSoundService> a, std::unique_ptr<TSoundService> b) : a_(std::move(a)), b_(std::move(b)) {}
    void Play(const std::string& fileName, const std::optional<TEventStamp>& event) override
    {
        a_->Play(fileName, event);
        b_->Play(fileName, event);
    }
    // The timers follow the first.
    std::optional<TMonoTime> DueFor(const TEventStamp& event) const override { return a_->DueFor(event); }
    void Handled(const TEventStamp& event) override
    {
        a_->Handled(event);
        b_->Handled(event);
    }
    void Expect(const std::vector<std::string>& fileNames) override
    {
        a_->Expect(fileNames);
        b_->Expect(fileNames);
    }

private:
    std::unique_ptr<TSoundService> a_;
    std::unique_ptr<TSoundService> b_;
};

// The same service with the due time dropped: "play now".
class TPlayNow : public TSoundService {
public:
    explicit TPlayNow(std::unique_ptr<TSoundService> inner) : inner_(std::move(inner)) {}
    void Play(const std::string& fileName, const std::optional<TEventStamp>&) override
    {
        inner_->Play(fileName, std::nullopt);
    }
    void Expect(const std::vector<std::string>& fileNames) override { inner_->Expect(fileNames); }

private:
    std::unique_ptr<TSoundService> inner_;
};

std::unique_ptr<TSoundService> DiskService(const std::string& file)
{
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    return BenchService();
}

std::vector<float> ReadSamples(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(samples.size() * sizeof(float)),
              reinterpret_cast<char*>(samples.data()));
    return samples;
}

// A click starts at full strength on its first sample, after 20 ms of exact
// silence.
constexpr TOnsetRule kClickOnset{0.0, 0.1, kRate / 50};

struct TGridFit {
    std::size_t onsets = 0;
    double period = 0;  // samples
    double median = 0, p99 = 0, max = 0;  // deviation from the grid, samples
};

// The best-fit regular grid (least squares of onset against beat number).
TGridFit FitGrid(const std::vector<std::int64_t>& onsets, double nominalPeriod)
{
    TGridFit fit;
    fit.onsets = onsets.size();
    if (onsets.size() < 3)
        return fit;
    std::vector<double> beat, at;
    for (std::int64_t o : onsets) {
        beat.push_back(std::round(double(o - onsets[0]) / nominalPeriod));
        at.push_back(double(o - onsets[0]));
    }
    const double n = double(onsets.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < beat.size(); ++i) {
        mx += beat[i] / n;
        my += at[i] / n;
    }
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < beat.size(); ++i) {
        sxx += (beat[i] - mx) * (beat[i] - mx);
        sxy += (beat[i] - mx) * (at[i] - my);
    }
    fit.period = sxy / sxx;
    std::vector<double> deviation;
    for (std::size_t i = 0; i < beat.size(); ++i)
        deviation.push_back(std::abs(at[i] - (my + fit.period * (beat[i] - mx))));
    fit.median = Percentile(deviation, 0.5);
    fit.p99 = Percentile(deviation, 0.99);
    fit.max = Percentile(deviation, 1.0);
    if (const char* dump = std::getenv("SOUND_BENCH_DUMP")) {
        FILE* f = std::fopen(dump, "a");
        for (std::size_t i = 0; i < beat.size(); ++i)
            std::fprintf(f, "%.0f %.1f\n", beat[i], at[i] - (my + fit.period * (beat[i] - mx)));
        std::fprintf(f, "\n");
        std::fclose(f);
    }
    return fit;
}

void PrintRow(const char* name, const TGridFit& f)
{
    auto ms = [](double samples) { return samples * 1000.0 / kRate; };
    std::printf("%-22s %6zu  %10.3f  %7.3f ms %7.1f  %7.3f ms %7.1f  %7.3f ms %7.1f\n", name, f.onsets, f.period,
                ms(f.median), f.median, ms(f.p99), f.p99, ms(f.max), f.max);
}

// Notes when the clock picture is painted on screen, and which clock step's
// picture it is.
class TPaintLog : public QObject {
public:
    explicit TPaintLog(FILE* file) : file_(file) {}
    TMonoTime lastStepDue{};

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && lastStepDue != TMonoTime{})
            std::fprintf(file_, "%lld %lld\n", Ns(TMonoClock::now()), Ns(lastStepDue));
        return false;
    }

private:
    static long long Ns(TMonoTime t) { return std::chrono::nanoseconds(t.time_since_epoch()).count(); }
    FILE* file_;
};

// Ticks a minute: SOUND_BENCH_BPM, within the window's range, or 240.
int BenchTempo()
{
    const char* setting = std::getenv("SOUND_BENCH_BPM");
    const int bpm = setting ? std::atoi(setting) : 240;
    return bpm >= 30 && bpm <= 240 ? bpm : 240;
}

// How long the GUI thread stalls before every fourth beat event:
// SOUND_BENCH_STALL_MS, or 30 ms.
std::chrono::milliseconds StallMs()
{
    const char* setting = std::getenv("SOUND_BENCH_STALL_MS");
    return std::chrono::milliseconds(setting ? std::max(0, std::atoi(setting)) : 30);
}

// Ticks the real window for `seconds` with every fourth beat event stalled;
// returns the number of beat events.
int RunTicking(int argc, char** argv, std::unique_ptr<TSoundService> sound, double seconds)
{
    TApplication app(argc, argv);
    app.SetTitle("Tockwise");
    TBenchWindow window(app, std::move(sound));
    std::unique_ptr<TForm1>& form = window.form;
    const TTimedSound& timed = window.timed;
    app.SetMainForm(form.get());

    // Every fourth beat event finds the GUI thread busy for a while first.
    int beats = 0;
    const auto stall = StallMs();
    const char* duesFile = std::getenv("SOUND_BENCH_DUES");
    FILE* dues = duesFile ? std::fopen(duesFile, "w") : nullptr;
    const TNotifyEvent beatTick = form->SuperTimer2->OnTimer;
    form->SuperTimer2->OnTimer = [&beats, &timed, beatTick, dues, stall](TObject* sender) {
        if (dues && timed.CurrentEventDue())
            std::fprintf(dues, "%lld\n", static_cast<long long>(std::chrono::nanoseconds(
                                              timed.CurrentEventDue()->time_since_epoch()).count()));
        if (++beats % 4 == 0)
            std::this_thread::sleep_for(stall);
        beatTick(sender);
    };

    const char* paintsFile = std::getenv("SOUND_BENCH_PAINTS");
    FILE* paints = paintsFile ? std::fopen(paintsFile, "w") : nullptr;
    TPaintLog paintLog(paints);
    if (paints) {
        form->PaintBox1->Widget()->installEventFilter(&paintLog);
        const TNotifyEvent clockStep = form->SuperTimer1->OnTimer;
        form->SuperTimer1->OnTimer = [&paintLog, &timed, clockStep](TObject* sender) {
            if (timed.CurrentEventDue())
                paintLog.lastStepDue = *timed.CurrentEventDue();
            clockStep(sender);
        };
    }

    // Time for the output streams to settle and the device's rate to be
    // measured (the service needs 18 s), as between starting the program and
    // pressing START; then START at the bench's tempo.
    const char* warmUpSetting = std::getenv("SOUND_BENCH_WARMUP");
    const auto warmUp = std::chrono::seconds(warmUpSetting ? std::atoi(warmUpSetting) : 20);
    const std::string tempo = std::to_string(BenchTempo());
    QTimer::singleShot(warmUp, [&form, &tempo] { PressStart(*form, tempo.c_str()); });
    QTimer::singleShot(warmUp + std::chrono::milliseconds(std::llround(seconds * 1000)), [&form, &tempo] {
        PressStart(*form, tempo.c_str());  // STOP
        QApplication::quit();
    });
    app.Run();
    if (dues)
        std::fclose(dues);
    if (paints) {
        form->PaintBox1->Widget()->removeEventFilter(&paintLog);
        std::fclose(paints);
    }
    app.SetMainForm(nullptr);
    form.reset();
    window.sound.reset();  // closes the devices, which flushes their files
    return beats;
}

void PrintHeader()
{
    std::printf("deviation of each onset from the best-fit regular grid (nominal period %.0f samples)\n",
                kRate * 60.0 / BenchTempo());
    std::printf("%-22s %6s  %10s  %18s  %18s  %18s\n", "placement", "onsets", "period", "median", "p99", "max");
}

} // namespace

int main(int argc, char** argv)
{
    const double nominal = kRate * 60.0 / BenchTempo();
    // sound_bench --analyse file: the same figures for a recording (raw mono
    // float at 48 kHz), e.g. of a sound server's output while
    // SOUND_BENCH_DEVICE=pulseaudio sound_bench ticks through it.
    if (argc == 3 && std::string(argv[1]) == "--analyse") {
        PrintHeader();
        PrintRow("recording", FitGrid(Onsets(ReadSamples(argv[2]), kClickOnset), nominal));
        return 0;
    }

    const double seconds = SecondsArgument(argc, argv, 60);
    const std::string folder = PrepareBenchFolder();
    if (const char* device = std::getenv("SOUND_BENCH_DEVICE")) {
        setenv("SDL_AUDIODRIVER", device, 1);
        const int beats = RunTicking(argc, argv, BenchService(), seconds);
        std::printf("%d beat events played through %s, counted in frames, GUI stalled %lld ms on every "
                    "4th; analyse a recording of its output with --analyse\n",
                    beats, device, static_cast<long long>(StallMs().count()));
        std::filesystem::remove_all(folder);
        return 0;
    }

    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string placedFile = folder + "/placed.raw";
    const std::string nowFile = folder + "/now.raw";
    auto placed = DiskService(placedFile);
    auto now = std::make_unique<TPlayNow>(DiskService(nowFile));
    const auto started = std::chrono::steady_clock::now();
    const int beats = RunTicking(argc, argv, std::make_unique<TTeeSound>(std::move(placed), std::move(now)), seconds);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const auto placedSamples = ReadSamples(placedFile);
    const auto nowSamples = ReadSamples(nowFile);
    std::printf("%d ticks a minute for %.0f s, GUI stalled %lld ms on every 4th of %d beat events\n", BenchTempo(),
                seconds, static_cast<long long>(StallMs().count()), beats);
    std::printf("disk driver wrote %.1f s of audio in %.1f s\n", double(placedSamples.size()) / kRate, elapsed);
    PrintHeader();
    PrintRow("counted in frames", FitGrid(Onsets(placedSamples, kClickOnset), nominal));
    PrintRow("play now", FitGrid(Onsets(nowSamples, kClickOnset), nominal));
    std::filesystem::remove_all(folder);
    return 0;
}
