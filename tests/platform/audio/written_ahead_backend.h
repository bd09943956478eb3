#pragma once
// A backend that writes a quarter of a second ahead before it knows where
// its stream plays, and lets written frames be replaced until they are
// played (as PulseAudio does); or, told so, keeps them as written (as
// PipeWire and SDL do). What it was given to play is kept, frame by frame.

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/sound.h"
#include "tests/support/onsets.h"
#include "tests/support/test_support.h"

namespace written_ahead {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kBuffer = 2400;    // a request: 50 ms
constexpr int kAhead = 12000;    // written at Start: 250 ms
constexpr std::int64_t kFirstReplaceable = 2400;  // the sink's read position + a request, by default
constexpr auto kPeriod = 250ms;


// One mono stream at a time; what it was given to play is kept, frame by frame.
class TWrittenAheadBackend final : public TAudioBackend {
public:
    std::atomic<bool> down{false};  // the server is gone
    std::atomic<int> started{0};
    bool replaceable = true;                        // written frames may be replaced
    std::int64_t firstReplaceable = kFirstReplaceable;  // while they may
    // How long after Start the first stream asks for the frames after those
    // it wrote ahead.
    std::chrono::nanoseconds askedIn{0};

    bool Available() const override { return true; }
    std::optional<TStreamFormat> Open() override
    {
        if (down)
            return std::nullopt;
        std::lock_guard lock(mutex_);
        open_ = true;
        return TStreamFormat{kRate, 1, kBuffer, replaceable ? kAhead : 0};
    }
    // Writes ahead at once. The first stream plays from now on; a later
    // one waits for the test to say where it plays.
    void Start(TAudioRenderer& renderer) override
    {
        std::lock_guard lock(mutex_);
        renderer_ = &renderer;
        played_.assign(std::size_t(kAhead), 0.0f);
        renderer.Render(played_.data(), kAhead, 1, 0);
        timing_ = TStreamTiming{true, kAhead, Ns(TMonoClock::now() + askedIn), 1e9 / kRate, kAhead, started > 0};
        ++started;
    }
    void Close() override
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        renderer_ = nullptr;
    }
    TStreamTiming Timing() const override
    {
        std::lock_guard lock(mutex_);
        return timing_;
    }
    std::chrono::nanoseconds OutputLatency() const override { return 500ms; }
    bool Lost() const override { return down && open_; }

    void PlaceInWritten(const TPlaceCues& place) override
    {
        std::lock_guard lock(mutex_);
        ++placements;
        if (!replaceable) {
            place(std::nullopt);
            return;
        }
        const std::optional<std::int64_t> from = place(firstReplaceable);
        if (!from || *from < firstReplaceable || *from >= std::int64_t(played_.size()))
            return;
        replacedFrom = *from;
        renderer_->RenderAgain(played_.data() + *from, int(played_.size()) - int(*from), 1, *from);
    }

    // The stream plays from `at` on: frame 0 is heard then, and the frame
    // asked for then is the last one written.
    void PlaysFrom(TMonoTime at)
    {
        std::lock_guard lock(mutex_);
        timing_ = TStreamTiming{true, kAhead, Ns(at), 1e9 / kRate, std::int64_t(played_.size()), false};
    }
    // The stream's frames up to `end`, written in requests as the server
    // asks (none once it is closed).
    std::vector<float> PlayedUpTo(std::int64_t end)
    {
        std::lock_guard lock(mutex_);
        while (renderer_ && std::int64_t(played_.size()) < end) {
            const std::int64_t first = std::int64_t(played_.size());
            played_.resize(played_.size() + kBuffer);
            renderer_->Render(played_.data() + first, kBuffer, 1, first);
        }
        return played_;
    }
    std::optional<std::int64_t> replacedFrom;
    std::atomic<int> placements{0};  // times the server's lock was taken to place cues

private:
    mutable std::recursive_mutex mutex_;
    bool open_ = false;
    TAudioRenderer* renderer_ = nullptr;
    std::vector<float> played_;
    TStreamTiming timing_;
};

// Where each sound in `samples` starts: the first frame that is not silent
// after at least a tenth of a second that is.
inline std::vector<std::int64_t> Onsets(const std::vector<float>& samples)
{
    return ::Onsets(samples, TOnsetRule{0.0, 0.0, kRate / 10});
}

// One timer's grid of kPeriod from the moment it is made, its ticks played
// as the timer would play them: each when it is due.
class TGridTicker {
public:
    explicit TGridTicker(TSoundService& sound) : sound_(sound) {}
    const void* Timer() const { return &timer_; }
    TEventStamp Event(std::int64_t index) const
    {
        return TEventStamp{TGridStamp{&timer_, 1, std::chrono::nanoseconds(kPeriod).count(), 1}, index,
                           start + index * kPeriod};
    }
    // Ticks until `done`; false if it never came. Each tick's handler plays
    // what `cueFor` says ("" for nothing) and then returns, as the timer's do.
    bool Until(const std::function<bool()>& done)
    {
        return ProcessUntil([&] {
            if (TMonoClock::now() >= Event(next).due) {
                const TEventStamp event = Event(next++);
                const std::string name = cueFor(event.index);
                if (!name.empty())
                    sound_.Play(name, event);
                sound_.Handled(event);
            }
            return done();
        });
    }

    std::function<std::string(std::int64_t index)> cueFor = [](std::int64_t) { return std::string("soft.wav"); };

    const TMonoTime start = TMonoClock::now();
    std::int64_t next = 0;  // the index of the next tick to play

private:
    TSoundService& sound_;
    const int timer_ = 0;
};

} // namespace written_ahead
