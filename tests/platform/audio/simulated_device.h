#pragma once
// A made-up sound device: callbacks every buffer, whose times follow the
// device's own clock (drifting against the system's), come late by jitter and
// now and then by a stall (never before the one before them), and may jump
// when the sound server changes its latency; or, with no clock behind it, a
// writer that sleeps between buffers and is late by a little more each time.
// Deterministic for a given seed.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

#include "platform/timer/clock.h"

struct TDeviceTiming {
    double driftPpm = 0;        // device clock fast (+) or slow (-) against the system
    double jitterMs = 0;        // every callback late by up to this
    int stallEvery = 0;         // every n-th callback late by stallMs as well
    double stallMs = 0;
    double jumpAtSeconds = -1;  // from then on every callback comes jumpMs later (or earlier)
    double jumpMs = 0;
    int prefillBuffers = 0;     // the stream starts by filling this many buffers at once
    double rateStepAtSeconds = -1;  // from then on the device runs rateStepPpm faster (a pace that is no crystal's)
    double rateStepPpm = 0;
    double sleepOverrunMs = 0;  // each buffer up to this later than the last one's time plus its length, adding up
};

class TSimulatedDevice {
public:
    static constexpr double kRate = 48000;
    static constexpr int kBuffer = 4096;

    TSimulatedDevice(const TDeviceTiming& timing, unsigned seed) : timing_(timing), random_(seed) {}

    TMonoTime Start() const { return start_; }

    double DeviceRate() const { return kRate * (1 + timing_.driftPpm * 1e-6); }
    double SteppedRate() const { return DeviceRate() * (1 + timing_.rateStepPpm * 1e-6); }

    // The moment the device asks for `frame` on its own jitter-free timeline.
    TMonoTime IdealTimeOf(std::int64_t frame) const
    {
        const double played = double(frame - std::int64_t(timing_.prefillBuffers) * kBuffer);
        double seconds = played / DeviceRate();
        if (timing_.rateStepAtSeconds >= 0 && seconds > timing_.rateStepAtSeconds)
            seconds = timing_.rateStepAtSeconds + (played - timing_.rateStepAtSeconds * DeviceRate()) / SteppedRate();
        double ns = seconds * 1e9;
        if (timing_.jumpAtSeconds >= 0 && seconds >= timing_.jumpAtSeconds)
            ns += timing_.jumpMs * 1e6;
        return start_ + std::chrono::nanoseconds(std::int64_t(ns));
    }

    // The frame the device asks for at `time`, on that timeline before any jump.
    double FrameBeforeJump(TMonoTime time) const
    {
        const double seconds = std::chrono::duration<double>(time - start_).count();
        double played = seconds * DeviceRate();
        if (timing_.rateStepAtSeconds >= 0 && seconds > timing_.rateStepAtSeconds)
            played = timing_.rateStepAtSeconds * DeviceRate() + (seconds - timing_.rateStepAtSeconds) * SteppedRate();
        return played + double(timing_.prefillBuffers) * kBuffer;
    }

    // The next callback: its first frame and when it came.
    struct TCallback {
        std::int64_t frame;
        TMonoTime time;
    };
    TCallback Next()
    {
        const std::int64_t frame = std::int64_t(count_) * kBuffer;
        if (count_ > 0)
            overrunNs_ += std::uniform_real_distribution<double>(0.0, timing_.sleepOverrunMs)(random_) * 1e6;
        double lateMs = overrunNs_ * 1e-6 + std::uniform_real_distribution<double>(0.0, timing_.jitterMs)(random_);
        if (timing_.stallEvery > 0 && count_ % timing_.stallEvery == timing_.stallEvery - 1)
            lateMs += timing_.stallMs;
        ++count_;
        const TMonoTime time =
            std::max(start_, IdealTimeOf(frame)) + std::chrono::nanoseconds(std::int64_t(lateMs * 1e6));
        last_ = std::max(last_, time);
        return {frame, last_};
    }

private:
    TDeviceTiming timing_;
    std::mt19937 random_;
    int count_ = 0;
    double overrunNs_ = 0;  // what the sleeps have added up to
    TMonoTime start_ = TMonoTime(std::chrono::hours(100));
    TMonoTime last_ = start_;
};
