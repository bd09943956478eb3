// The link's thread: what it throws is said on the window's thread, and the
// service's end never waits on a server that does not answer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/audio/sound_stream_service.h"
#include "tests/platform/audio/written_ahead_backend.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace written_ahead;

namespace {

// The backend that writes ahead, wrapped: its Close may throw, and its Open
// may be held until the test lets it go. What it did is traced in the
// test's own TTrace, which outlives it (so does the hold, which the test
// lets go while the backend may be ending).
class TWrappedBackend final : public TAudioBackend {
public:
    struct TTrace {
        std::atomic<int> closes{0};
        std::atomic<bool> closedBeforeItsEnd{false};
        std::atomic<bool> ended{false};
        // Calls made beside an Open, Start or Close under way, which the
        // backend's own rules forbid.
        std::atomic<int> beside{0};
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
    };
    explicit TWrappedBackend(TTrace& trace) : trace_(trace) {}
    ~TWrappedBackend() override
    {
        trace_.closedBeforeItsEnd = trace_.closes > 0;
        trace_.ended = true;
    }

    std::atomic<bool> closeThrows{false};
    // Closes wait while held, then the audio thread renders once more (as a
    // server's would until the stream is gone).
    std::atomic<bool> closeHangs{false};
    std::atomic<int> opensBegun{0};
    // How long a close takes, and whether one is under way.
    std::chrono::milliseconds closeTakes{0};
    std::atomic<bool> closing{false};
    TWrittenAheadBackend& Inner() { return inner_; }

    // Opens wait while held.
    static void Hold(TTrace& trace)
    {
        std::lock_guard lock(trace.mutex);
        trace.held = true;
    }
    static void Release(TTrace& trace)
    {
        {
            std::lock_guard lock(trace.mutex);
            trace.held = false;
        }
        trace.released.notify_all();
    }

    bool Available() const override { return true; }
    std::optional<TStreamFormat> Open() override
    {
        const TInCall call(*this);
        ++opensBegun;
        std::unique_lock lock(trace_.mutex);
        trace_.released.wait(lock, [&] { return !trace_.held; });
        lock.unlock();
        return inner_.Open();
    }
    void Start(TAudioRenderer& renderer) override
    {
        const TInCall call(*this);
        inner_.Start(renderer);
    }
    void Close() override
    {
        const TInCall call(*this);
        ++trace_.closes;
        closing = true;
        std::this_thread::sleep_for(closeTakes);
        if (closeHangs) {
            std::unique_lock lock(trace_.mutex);
            trace_.released.wait(lock, [&] { return !trace_.held; });
            lock.unlock();
            inner_.PlayedUpTo(std::int64_t(inner_.PlayedUpTo(0).size()) + kBuffer);
        }
        inner_.Close();
        closing = false;
        if (closeThrows.exchange(false))
            throw std::runtime_error("the card would not let go");
    }
    TStreamTiming Timing() const override { return inner_.Timing(); }
    std::chrono::nanoseconds OutputLatency() const override { return inner_.OutputLatency(); }
    bool Lost() const override
    {
        if (inCall_ > 0)
            ++trace_.beside;
        return inner_.Lost();
    }
    void PlaceInWritten(const TPlaceCues& place) override
    {
        if (inCall_ > 0)
            ++trace_.beside;
        inner_.PlaceInWritten(place);
    }

private:
    struct TInCall {
        explicit TInCall(TWrappedBackend& backend) : b(backend)
        {
            if (b.inCall_++ > 0)
                ++b.trace_.beside;
        }
        ~TInCall() { --b.inCall_; }
        TWrappedBackend& b;
    };
    mutable std::atomic<int> inCall_{0};
    TTrace& trace_;
    TWrittenAheadBackend inner_;
};

// Waits until the backend has ended on the link's thread, which may outlive
// the service: the trace it writes to must outlive it in turn.
void EndOf(const TWrappedBackend::TTrace& trace)
{
    ASSERT_TRUE(ProcessUntil([&] { return bool(trace.ended); })) << "the link's thread never ended";
}

} // namespace

// A stream closed when idle whose close throws: the program goes on, says it
// once, and the next cue opens a stream again.
TEST(SoundLink, ACloseThatThrowsIsSaidOnceAndTheNextCueOpensAStream)
{
    TWrappedBackend::TTrace trace;
    auto owned = std::make_unique<TWrappedBackend>(trace);
    TWrappedBackend& backend = *owned;
    backend.closeThrows = true;
    TCapturedStderr captured("sound-link-close-throws.txt");
    auto sound = CreateStreamSoundService(std::move(owned), 50ms);
    sound->Play("soft.wav", std::nullopt);
    ASSERT_TRUE(ProcessUntil([&] { return backend.Inner().started == 1; })) << "no stream";
    // The server takes the stream's frames, so the cue ends and the stream is idle.
    ASSERT_TRUE(ProcessUntil([&] {
        backend.Inner().PlayedUpTo(std::int64_t(backend.Inner().PlayedUpTo(0).size()) + kBuffer);
        return trace.closes == 1 && !backend.closeThrows;
    })) << "not closed when idle";
    sound->Play("soft.wav", std::nullopt);
    ASSERT_TRUE(ProcessUntil([&] { return backend.Inner().started == 2; })) << "no stream after the failed close";
    sound.reset();
    EndOf(trace);
    const std::string text = captured.Restore();
    EXPECT_EQ(CountOf(text, "\n"), 1) << text;
    EXPECT_EQ(CountOf(text, "tockwise: the sound output could not be closed (the card would not let go)\n"), 1)
        << text;
}

// The service ends while its stream is still being opened (the server has
// not answered): the end does not wait for it. The opening, once it ends,
// closes its stream on the link's thread, and the backend ends there.
TEST(SoundLink, TheEndLeavesAnOpeningToCloseItsStreamAndEndOnItsOwn)
{
    TWrappedBackend::TTrace trace;
    auto owned = std::make_unique<TWrappedBackend>(trace);
    TWrappedBackend& backend = *owned;
    TWrappedBackend::Hold(trace);
    auto sound = CreateStreamSoundService(std::move(owned), std::chrono::hours(1));
    sound->Play("soft.wav", std::nullopt);
    ASSERT_TRUE(ProcessUntil([&] { return backend.opensBegun == 1; })) << "no opening";
    sound.reset();  // returns although the opening is held
    EXPECT_FALSE(trace.ended) << "the backend ended under an opening";
    TWrappedBackend::Release(trace);
    ASSERT_TRUE(ProcessUntil([&] { return bool(trace.ended); })) << "the link's thread never ended";
    EXPECT_TRUE(trace.closedBeforeItsEnd) << "the stream opened late was not closed";
}

// The service ends while its stream's close hangs (a server that does not
// answer): the end does not wait for it. What the close still uses (the
// backend, and the mixer its audio thread renders with until the stream is
// gone) lives until it returns, on the link's thread (AddressSanitizer
// would say otherwise).
TEST(SoundLink, TheEndLeavesAHungCloseToEndOnItsOwnWithWhatItUses)
{
    TWrappedBackend::TTrace trace;
    auto owned = std::make_unique<TWrappedBackend>(trace);
    TWrappedBackend& backend = *owned;
    auto sound = CreateStreamSoundService(std::move(owned), std::chrono::hours(1));
    sound->Play("soft.wav", std::nullopt);
    ASSERT_TRUE(ProcessUntil([&] { return backend.Inner().started == 1; })) << "no stream";
    backend.closeHangs = true;
    TWrappedBackend::Hold(trace);
    sound.reset();  // returns although the close hangs
    EXPECT_TRUE(ProcessUntil([&] { return bool(backend.closing); })) << "the end did not close the stream";
    EXPECT_FALSE(trace.ended) << "the backend ended under its close";
    TWrappedBackend::Release(trace);
    EndOf(trace);
    EXPECT_TRUE(trace.closedBeforeItsEnd);
    EXPECT_EQ(trace.beside, 0);
}

// A cue that comes while the idle stream is being closed: the stream is
// opened again only once the close has returned, never beside it, and the
// window asks nothing of a stream that is opening or closing.
TEST(SoundLink, ACueWhileTheStreamClosesOpensItOnlyOnceClosed)
{
    TWrappedBackend::TTrace trace;
    auto owned = std::make_unique<TWrappedBackend>(trace);
    TWrappedBackend& backend = *owned;
    backend.closeTakes = 400ms;  // past the least time between two openings
    auto sound = CreateStreamSoundService(std::move(owned), 50ms);
    sound->Play("soft.wav", std::nullopt);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(ProcessUntil([&] { return backend.Inner().started == round; })) << "round " << round;
        // The server takes the frames until the stream idles out; a cue
        // comes as soon as its close has begun.
        ASSERT_TRUE(ProcessUntil([&] {
            backend.Inner().PlayedUpTo(std::int64_t(backend.Inner().PlayedUpTo(0).size()) + kBuffer);
            return bool(backend.closing);
        })) << "round " << round << ": not closed when idle";
        sound->Play("soft.wav", std::nullopt);
    }
    ASSERT_TRUE(ProcessUntil([&] { return backend.Inner().started == 4; })) << "no stream for the last cue";
    sound.reset();  // its close outlasts the end's wait: left to the link's thread
    EndOf(trace);
    EXPECT_EQ(trace.beside, 0);
    EXPECT_EQ(trace.closes, 4);
}
