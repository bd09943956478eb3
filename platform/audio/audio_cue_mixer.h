#pragma once
// The one voice that plays cues, each from an exact frame of the output stream.
//
// The GUI thread submits cues; the audio thread renders. Between them a fixed
// ring carries each request (a pointer to samples already converted and never
// changed, and the frame to start on); the audio thread answers through one
// atomic which requests it no longer reads, so their samples are freed on the
// GUI side only. Render takes no lock and allocates nothing.
//
// A cue with a frame starts there; one without starts with the next buffer.
// A cue whose frame has already gone by when its buffer is rendered starts at
// the beginning of that buffer: late, but not lost. A new cue cuts the one
// still sounding at its own first frame, with a fade of a millisecond, and a
// cue waiting to start at or after a newer one's frame never sounds.
//
// A timer's next cue may be submitted ahead as a prediction, so that it
// sounds on time even when the timer's handler runs late; the handler then
// decides it: a different cue, or none, replaces the prediction as long as
// its frame is not yet rendered. A prediction is a cue asked for later than
// any submitted before it, so no earlier call's cue cuts it off before it
// starts.
//
// A source's cues not yet rendered can be withdrawn (its timer was switched
// off). Where the backend may render frames again that it has rendered
// before (PulseAudio lets queued frames be replaced), the mixer keeps the
// cues that may still sound in them, so frames rendered again are the same
// but for what was withdrawn or placed anew.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_cue_samples.h"
#include "platform/audio/audio_spsc_ring.h"

class TCueMixer final : public TAudioRenderer {
public:
    // `replaceableFrames`: how far back from the frames asked for last the
    // backend may ask for frames again.
    explicit TCueMixer(int rate, int replaceableFrames = 0);

    // A cue cut by the next fades out under it over 1 ms at `rate` (at
    // least a frame): no click, and too short to blur the new onset.
    static int FadeFrames(int rate) { return rate / 1000 > 1 ? rate / 1000 : 1; }

    // GUI thread: starts the cue on the stream's frame `frame`, or with the
    // next buffer; `source` says whose it is (for Withdraw). Returns false
    // (and drops the cue) if the audio thread has fallen so far behind that
    // the exchange is full. Neither it nor the three below allocate or, but
    // when kMaxHeld samples are held, free: they may be called under a
    // sound server's lock (ReleaseUnused is called before it).
    bool Submit(TCueSamplesPtr samples, std::optional<std::int64_t> frame, const void* source = nullptr);
    // GUI thread: `source`'s cue expected on `frame`, should its handler not
    // decide otherwise in time (Decide). Dropped if its frame has gone by.
    bool Predict(TCueSamplesPtr samples, std::int64_t frame, const void* source);
    // GUI thread: the cue `source` plays on `frame` after all (none: it is
    // silent there). Replaces the prediction on that frame while it is not
    // yet rendered; once it is, the prediction stands and this is dropped
    // (never played late).
    bool Decide(TCueSamplesPtr samples, std::int64_t frame, const void* source);
    // GUI thread: `source`'s cues that start on `frame` or later and are not
    // yet rendered (or are rendered again from there) do not sound. Taken
    // with the next buffer, in order with the cues submitted.
    bool Withdraw(const void* source, std::int64_t frame);
    // GUI thread: frees what the audio thread has let go of.
    void ReleaseUnused();
    // Sample buffers the GUI side still keeps for the audio thread.
    std::size_t Held() const { return heldCount_; }
    // Kept at most: every request the exchange holds and every voice, and
    // as many again, since a voice keeps those submitted after it too.
    static constexpr std::size_t kMaxHeld = 128;

    // Audio thread: the stream's frames firstFrame onwards, `channels`
    // interleaved floats each.
    void Render(float* out, int frames, int channels, std::int64_t firstFrame) override;
    // The second use, where the backend lets written frames be replaced:
    // frames asked for before rendered again, as they now stand. On the GUI
    // thread inside PlaceInWritten, the audio thread held out by the
    // backend's lock. Precondition: only frames from KeptFrom() up to those
    // asked for last; frames outside are rendered without the cues let go
    // of, and counted (RewritesOutsideKept).
    void RenderAgain(float* out, int frames, int channels, std::int64_t firstFrame) override;
    // The first frame whose cues are still kept for rendering again.
    std::int64_t KeptFrom() const override { return asked_ - replaceableFrames_; }

    // Audio thread, or any thread once the audio has stopped.
    // Cues that started after their frame had gone by.
    int LateStarts() const { return lateStarts_; }
    // Decisions that came after their prediction had been rendered.
    int LateDecisions() const { return lateDecisions_; }
    // Renderings again that reached outside the frames kept for them.
    int RewritesOutsideKept() const { return rewritesOutsideKept_; }

    int Rate() const { return rate_; }

private:
    enum class TKind { Cue, Prediction, Decision, Withdrawal };
    struct TRequest {
        TKind kind;
        const TCueSamples* samples;  // none for a withdrawal or a silent decision
        std::uint64_t serial;
        bool hasFrame;
        std::int64_t frame;
        const void* source;
    };
    struct TVoice {
        const TCueSamples* samples = nullptr;
        std::uint64_t serial = 0;
        std::int64_t start = 0;  // frame of its first sample
        const void* source = nullptr;
        bool predicted = false;
        std::int64_t End() const { return start + std::int64_t(samples->samples.size()); }
    };

    void Mix(float* out, int frames, int channels, std::int64_t firstFrame);
    bool Push(TKind kind, TCueSamplesPtr samples, std::optional<std::int64_t> frame, const void* source);
    void TakeRequests();
    void Schedule(const TRequest& request);
    void SchedulePrediction(const TRequest& request);
    void ApplyDecision(const TRequest& request);
    void Insert(const TVoice& voice);
    void Remove(int index);
    void Forget();
    void Publish();

    const int rate_;
    const int replaceableFrames_;

    // Requests between two buffers, at most: a few cues, predictions and
    // withdrawals a buffer; 32 outlasts an audio thread held up a second.
    static constexpr std::size_t kExchanged = 32;
    TSpscRing<TRequest, kExchanged> requests_;
    std::atomic<std::uint64_t> oldestInUse_{1};  // serials below it are no longer read

    // GUI side: the samples of the requests handed over, by serial, oldest
    // first, in a ring of fixed size.
    std::uint64_t nextSerial_ = 1;
    std::array<std::pair<std::uint64_t, TCueSamplesPtr>, kMaxHeld> held_{};
    std::size_t heldFirst_ = 0;
    std::size_t heldCount_ = 0;

    // Audio side.
    std::int64_t rendered_ = 0;
    int lateStarts_ = 0;
    int lateDecisions_ = 0;
    int rewritesOutsideKept_ = 0;
    std::uint64_t nextUnseen_ = 1;
    std::int64_t asked_ = 0;  // the end of the frames asked for so far
    // The cues that sound, may sound again or wait to sound, by start frame,
    // earliest first: each sounds until the next one starts (which fades it
    // out over a millisecond) or its samples end. The fastest beat with
    // its predictions and a signal fills a few: 16 leaves room.
    static constexpr int kMaxVoices = 16;
    std::array<TVoice, kMaxVoices> voices_{};
    static_assert(kMaxHeld >= 2 * (kExchanged + std::size_t(kMaxVoices)), "the exchange's requests and the voices, twice");
    int voiceCount_ = 0;
};
