#pragma once
// What the real-server tests watch a stream with: a renderer that writes
// silence and counts the frames it is asked for, and a wait with a deadline.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/audio/audio_backend.h"

// Renders silence and checks that the frames come in order from 0, none
// twice (frames that went by while the audio thread was held up are
// skipped, not asked for late). Once `holdUpMs` is set, it holds the audio
// thread up that long inside one buffer, as a machine too busy to run it
// would, and then says so in `heldUp`.
class TCountingRenderer final : public TAudioRenderer {
public:
    void Render(float* out, int frames, int channels, std::int64_t firstFrame) override
    {
        const std::int64_t expected = rendered.load(std::memory_order_relaxed);
        if (firstFrame < expected || (expected == 0 && firstFrame != 0))
            outOfOrder.store(true, std::memory_order_relaxed);
        std::fill(out, out + std::ptrdiff_t(frames) * channels, 0.0f);
        if (const int ms = holdUpMs.exchange(0)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            heldUp.store(true, std::memory_order_release);
        }
        rendered.store(firstFrame + frames, std::memory_order_relaxed);
    }
    std::atomic<std::int64_t> rendered{0};
    std::atomic<bool> outOfOrder{false};
    std::atomic<int> holdUpMs{0};
    std::atomic<bool> heldUp{false};
};

// Waits for `done`, checking every 10 ms, at most `limit` (generous: the
// servers answer within milliseconds when the machine is not loaded).
template <class F> bool WaitFor(F done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}
