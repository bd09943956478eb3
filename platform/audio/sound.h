#pragma once
// The sound service: plays a wave file by name, asynchronously, one at a time.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/timer/clock.h"
#include "platform/timer/event_stamp.h"

class TSoundService {
public:
    virtual ~TSoundService() = default;
    // Starts the named file and returns at once; stops any sound still playing.
    // With `event` (the precision-timer event whose handler plays it), the
    // sound starts at that event's moment plus the service's constant output
    // latency; without it, as soon as the device allows.
    virtual void Play(const std::string& fileName, const std::optional<TEventStamp>& event) = 0;

    // When `event` should be due so that a cue played from its handler keeps
    // the service's steady lead over the frame it will sound on (the output
    // stream's clock drifts against the system's). Nothing while the event's
    // grid is not counted in a running stream: its timer keeps its own clock.
    virtual std::optional<TMonoTime> DueFor(const TEventStamp& /*event*/) const { return std::nullopt; }

    // `timer` has been switched off: its cues that are not yet heard do not
    // sound, as far as the output still lets them be taken back (the frames
    // the device has not yet taken). A stopped beat falls silent at once
    // instead of ringing on through the output's queue.
    virtual void Withdraw(const void* /*timer*/) {}

    // The handler of `event` has returned (whether or not it played anything).
    virtual void Handled(const TEventStamp& /*event*/) {}

    // The files cues will be played from: read ahead at once, off the GUI
    // thread, and looked at again now and then while cues play, so no cue
    // waits on the disk.
    virtual void Expect(const std::vector<std::string>& /*fileNames*/) {}

    // How long after its event was due a cue is heard, as far as the service knows.
    virtual std::chrono::nanoseconds OutputDelay() const { return std::chrono::nanoseconds(0); }
};

// Plays through SDL's audio; silent (with one line on standard error) when
// there is no audio device. A bare name is looked up in the working
// directory, then the program's directory, then the installed data directory;
// a file that cannot be found or played gives a short tone of the service's
// own. A timer's cues are counted in the stream's frames: the first of a grid
// starts on the first frame the device can still take, every later one a
// whole number of periods of frames after it, and the timer is steered to
// run just before the last moment each can still be changed. The device is closed after
// `closeWhenIdle` without a cue (checked on the GUI thread's event loop) and
// opened again by the next one.
std::unique_ptr<TSoundService> CreateSdlSoundService(std::chrono::milliseconds closeWhenIdle = std::chrono::seconds(20));

// The same over the sound server that answers: PipeWire natively, else
// PulseAudio (or PipeWire's PulseAudio server), else SDL's audio, as
// CreateSystemAudioBackend (audio_backend_choice.h) tells: chosen by the first
// cue, and a server that starts later is used as soon as it answers.
std::unique_ptr<TSoundService> CreateSystemSoundService(std::chrono::milliseconds closeWhenIdle = std::chrono::seconds(20));

// Keeps a list of what was asked to play; for tests.
class TRecordingSoundService : public TSoundService {
public:
    struct Entry {
        std::string fileName;
        std::optional<TEventStamp> event;
    };
    void Play(const std::string& fileName, const std::optional<TEventStamp>& event) override
    {
        played.push_back({fileName, event});
    }
    void Withdraw(const void* timer) override { withdrawn.push_back(timer); }
    std::vector<Entry> played;
    std::vector<const void*> withdrawn;  // the timers whose cues were taken back
};
