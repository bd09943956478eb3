#pragma once
// An output stream on the default sound device, as the sound service needs
// it: a render callback on the audio thread, and where the stream's frames
// fall on the system clock. One implementation per sound system.
//
// States: closed --Open--> open --Start--> running --Close--> closed (Close
// also from open). While running, the backend calls the renderer for every
// buffer on its own audio thread, the stream's frames counted from 0. Each
// frame keeps its place on the device's timeline: where the audio thread was
// held up and the device went on without us, the frames it played meanwhile
// are skipped, not asked for late.
// Open and Start may run on a thread other than the GUI's, but never beside
// the other calls; Available, Timing and OutputLatency may be read on the GUI
// thread at any time. Open gives up within a few seconds when the system
// does not answer; Close never waits on it for long.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/audio/audio_stream_clock.h"

// Fills the stream's buffers; called on the audio thread only, so it must
// neither lock nor allocate.
class TAudioRenderer {
public:
    // `frames` frames of `channels` interleaved floats, the stream's frames
    // `firstFrame` onwards.
    virtual void Render(float* out, int frames, int channels, std::int64_t firstFrame) = 0;
    // Where the backend lets written frames be replaced (PlaceInWritten):
    // frames asked for before, from `firstFrame` on, rendered again as they
    // now stand, by the thread placing the cues while the backend holds its
    // audio thread out. Only frames from KeptFrom() on can be: a renderer
    // lets go of what it needs for frames before it.
    virtual void RenderAgain(float* out, int frames, int channels, std::int64_t firstFrame)
    {
        Render(out, frames, channels, firstFrame);
    }
    virtual std::int64_t KeptFrom() const { return 0; }

protected:
    ~TAudioRenderer() = default;
};

// The rate asked for where the sound system does not tell its own (Hz):
// the usual one of desktop outputs, so the system rarely resamples us.
inline constexpr int kUsualRate = 48000;

// The rates (Hz) an output may run at for us to follow it: what the sound
// systems may report; anything else is taken as a bad report.
constexpr bool UsableRate(int rate) { return rate >= 8000 && rate <= 384000; }

// The longest buffer a backend asks for (SDL's, at most 100 ms): the
// timers run this much earlier where written frames stay as written.
inline constexpr std::chrono::milliseconds kLongestBuffer{100};

struct TStreamFormat {
    int rate = 0;          // frames per second, nominal
    int channels = 0;
    int bufferFrames = 0;  // frames per callback
    // How far back from the frames asked for last the backend may ask for
    // frames again (PlaceInWritten): 0 where written frames stay as written.
    int replaceableFrames = 0;
};

class TAudioBackend {
public:
    virtual ~TAudioBackend() = default;

    // Whether the sound system could be reached at all; when not, the
    // backend has said so once and Open always fails.
    virtual bool Available() const = 0;
    // Opens the default output, in its own rate and channel count where the
    // system tells them, not yet running. Nothing when there is no device
    // (said once on standard error).
    virtual std::optional<TStreamFormat> Open() = 0;
    // Starts the stream; `renderer` must outlive it.
    virtual void Start(TAudioRenderer& renderer) = 0;
    // Stops the stream; when it returns, the renderer is no longer called.
    virtual void Close() = 0;
    // Where the running stream's frames fall on the system clock; not valid
    // while closed or before the stream runs at the device's pace.
    virtual TStreamTiming Timing() const = 0;
    // How long after a frame is asked for it is heard, as far as the backend
    // knows (the last stream's, while closed).
    virtual std::chrono::nanoseconds OutputLatency() const = 0;
    // The open stream has been lost (the sound server went away): it plays
    // no more, and the next Open tries to reach the server afresh. Said on
    // standard error by the caller, not the backend.
    virtual bool Lost() const { return false; }
    // Whether the lost stream went with the sound server; else only its
    // device went (a sink removed), and the server still answers.
    virtual bool ServerGone() const { return true; }
    // Whether the stream was given up because the server fell behind the
    // clock while it kept our queue (it was held up, and plays what we
    // wrote that much late): nothing the user needs telling, and a new
    // stream counts every grid afresh on the timers' beat.
    virtual bool FellBehind() const { return false; }

    // Lets cues go on frames already written but not yet played, where the
    // sound system lets those be replaced. `place` runs with the stream held
    // still: it is given the first frame that may still be replaced (nothing
    // where none may: then only frames not yet written), submits its cues
    // and returns the first frame they start on; the written frames from
    // there are rendered again. GUI thread, while the stream runs.
    using TPlaceCues = std::function<std::optional<std::int64_t>(std::optional<std::int64_t> firstReplaceable)>;
    virtual void PlaceInWritten(const TPlaceCues& place) { place(std::nullopt); }
};
