#pragma once
// A connection to a PulseAudio server through libpulse's threaded main loop:
// connecting without ever starting a server of our own, the waits on the
// server (each with a deadline, so a server that hangs is given up on), and
// what the server says of itself and its default output.

#include <pulse/pulseaudio.h>

#include "platform/audio/audio_server_backend.h"

class TPulseConnection {
public:
    struct TDefaultSink {
        int rate = kUsualRate;
        int channels = 2;
        // Its samples are 16-bit integers (most sound cards'): a stream
        // written so is mixed without being converted.
        bool sixteenBit = false;
    };

    TPulseConnection() = default;
    ~TPulseConnection() { Disconnect(); }
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

    // Connects, quietly; `onState` is the context's state callback (it
    // must signal the loop). Leaves what it made for Disconnect.
    TServerAnswer Connect(pa_context_notify_cb_t onState, void* userdata);
    void Disconnect();

    pa_threaded_mainloop* Loop() const { return loop_; }
    pa_context* Context() const { return context_; }
    // The server is PipeWire's PulseAudio server.
    bool ThroughPipeWire() const { return throughPipeWire_; }

    // With the loop locked: whether the context is ready.
    bool Ready() const;
    // Takes the loop's lock to look.
    bool StillReady();

    // With the loop locked: the waits from now on give up after the answer time.
    void StartWaiting();
    // With the loop locked: waits for a signal from the loop thread; false
    // once the deadline has passed.
    bool WaitLocked();
    // With the loop locked: waits for an operation (until the deadline at
    // most), then lets it go.
    void Await(pa_operation* operation);
    // With the loop locked: the default output's own rate, (up to stereo)
    // channel count and sample format, so the server mixes our stream
    // without resampling, remapping or converting it.
    TDefaultSink DefaultSink();

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool throughPipeWire_ = false;
    pa_usec_t deadline_ = 0;  // while connecting or opening (pa_rtclock_now)
};
