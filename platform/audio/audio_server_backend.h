#pragma once
// What a sound server's backend keeps whatever the server: whether a server
// was ever there, the stream lost (with its server or only its device), the
// stream's format, timing and latency as the GUI thread reads them, and the
// start of every Open: a server that went away is reached afresh, quietly,
// and a stream that cannot be opened is said once. Each server's backend
// (PipeWire, PulseAudio) is an adapter that only speaks to its server
// through these steps.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_backend.h"

// What a sound server's socket gave: an answer; nothing in time (a server
// that hangs, stopped or stuck in a driver: it is there, and taken, to be
// reached afresh by the next Open); or no server at all.
enum class TServerAnswer { Answered, Silent, Absent };

// How long a connection or a new stream may take before the server is given
// up on (a server stopped, or stuck in a driver): it answers in milliseconds
// when it runs, and the next Open tries again.
inline constexpr std::chrono::seconds kServerAnswerTime{2};

class TServerAudioBackend : public TAudioBackend {
public:
    TServerAudioBackend(const TServerAudioBackend&) = delete;
    TServerAudioBackend& operator=(const TServerAudioBackend&) = delete;

    // Connects to the server, quietly; connected only when it answered.
    TServerAnswer Connect();

    // Once a server was there, it stays available: a server that goes away
    // or does not answer is reached afresh by the next Open.
    bool Available() const final { return connectedOnce_.load(std::memory_order_acquire); }
    std::optional<TStreamFormat> Open() final;
    TStreamTiming Timing() const final { return timing_.Read(); }
    std::chrono::nanoseconds OutputLatency() const final
    {
        return std::chrono::nanoseconds(latencyNs_.load(std::memory_order_relaxed));
    }
    bool Lost() const final { return lost_.load(std::memory_order_acquire); }
    bool ServerGone() const final { return serverGone_.load(std::memory_order_acquire); }
    bool FellBehind() const final { return fellBehind_.load(std::memory_order_acquire); }

protected:
    TServerAudioBackend() = default;
    ~TServerAudioBackend() override = default;

    // The server's own steps. Its connection, quietly: on anything but an
    // answer, the caller disconnects what it left.
    virtual TServerAnswer ConnectToServer() = 0;
    // Ends the connection, and whatever of it is left; nothing when none.
    virtual void Disconnect() = 0;
    // Whether the connection still answers (else the server went away).
    virtual bool StillConnected() = 0;
    // Opens a stream on the connected server, not yet running: its format,
    // or nothing and why not (said once, by Open).
    virtual std::optional<TStreamFormat> OpenStream(std::string& whyNot) = 0;

    // On the server's thread: the stream plays no more; `serverGone` when the
    // server went with it, not only its device.
    void MarkLost(bool serverGone);
    // On the server's thread: the stream is given up because the server fell
    // behind the clock while it kept our queue.
    void MarkFellBehind();

    TStreamFormat format_;  // of the stream open last
    TStreamTimingSlot timing_;
    std::atomic<std::int64_t> latencyNs_{0};  // from asked for to heard

private:
    // Set where the stream is opened (the sound link's thread), read by the GUI thread.
    std::atomic<bool> connectedOnce_{false};
    // Said, or a stream has opened: a later failure is part of an outage
    // the sound service says itself.
    bool reportedNoStream_ = false;
    std::atomic<bool> lost_{false};
    std::atomic<bool> serverGone_{false};
    std::atomic<bool> fellBehind_{false};
};

// A backend of that kind connected to its server, or nothing (quietly) when
// no server is there.
template <class TBackend>
std::unique_ptr<TAudioBackend> CreateServerAudioBackend()
{
    auto backend = std::make_unique<TBackend>();
    if (backend->Connect() == TServerAnswer::Absent)
        return nullptr;
    return backend;
}
