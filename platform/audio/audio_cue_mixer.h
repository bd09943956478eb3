#pragma once
// The one voice that plays cues, placed on exact frames of the output stream.
//
// The GUI thread submits cues; the audio thread renders. Between them a fixed
// ring carries each request (a pointer to samples already converted and never
// changed, and the due time); the audio thread places it with the frame clock
// and answers through one atomic which requests it no longer reads, so their
// samples are freed on the GUI side only. Render takes no lock and allocates
// nothing.
//
// A cue with a due time starts on the frame the device asks for at due time
// plus the output latency; one without starts at the next buffer. Requests
// wait while a new stream fills the sound server's buffer in a burst of
// callbacks: only once one comes at the device's own pace does the frame
// clock know where "now" is. A cue whose
// frame has already gone by when its buffer is rendered starts at the
// beginning of that buffer: late, but not lost. A new cue cuts the one still
// sounding at its own first frame, with a fade of a millisecond.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/audio_cue_samples.h"
#include "platform/audio/audio_frame_clock.h"
#include "platform/audio/audio_spsc_ring.h"
#include "platform/timer/clock.h"

class TCueMixer {
public:
    // `deviceRate`: the device's rate against the system clock as measured
    // on an earlier stream, if any.
    TCueMixer(int rate, std::chrono::nanoseconds latency, std::optional<double> deviceRate = std::nullopt);

    // GUI thread. Returns false (and drops the cue) if the audio thread has
    // fallen so far behind that the exchange is full.
    bool Submit(TCueSamplesPtr samples, std::optional<TMonoTime> due);
    // GUI thread: frees what the audio thread has let go of (Submit does it too).
    void ReleaseUnused();
    // Sample buffers the GUI side still keeps for the audio thread.
    std::size_t Held() const { return held_.size(); }

    // Audio thread: `frames` frames of `channels` interleaved floats, for a
    // callback that began at `now`.
    void Render(float* out, int frames, int channels, TMonoTime now);

    // Audio thread, or any thread once the audio has stopped.
    const TFrameClock& Clock() const { return clock_; }
    std::int64_t FramesRendered() const { return rendered_; }

    int Rate() const { return rate_; }
    std::chrono::nanoseconds Latency() const { return latency_; }

private:
    struct TRequest {
        const TCueSamples* samples;
        std::uint64_t serial;
        bool hasDue;
        std::int64_t dueNs;
    };
    struct TVoice {
        const TCueSamples* samples = nullptr;
        std::uint64_t serial = 0;
        std::int64_t start = 0;  // frame of its first sample
    };

    void TakeRequests();
    void Schedule(const TRequest& request);
    void Publish();

    const int rate_;
    const std::chrono::nanoseconds latency_;

    TSpscRing<TRequest, 32> requests_;
    std::atomic<std::uint64_t> oldestInUse_{1};  // serials below it are no longer read

    // GUI side.
    std::uint64_t nextSerial_ = 1;
    std::vector<std::pair<std::uint64_t, TCueSamplesPtr>> held_;

    // Audio side.
    TFrameClock clock_;
    std::int64_t rendered_ = 0;
    bool paced_ = false;  // a callback has come at the device's own pace
    std::int64_t lastCallbackNs_ = 0;
    static constexpr double kQuietSeconds = 3.0;
    std::int64_t lastRequestFrame_ = -std::int64_t(1) << 40;
    std::uint64_t nextUnseen_ = 1;
    TVoice current_;
    TVoice fading_;
    std::int64_t fadeStart_ = 0;
    static constexpr int kMaxPending = 8;
    std::array<TVoice, kMaxPending> pending_{};  // by start frame, earliest first
    int pendingCount_ = 0;
};
