#include "platform/audio/audio_cue_mixer.h"

#include <algorithm>

TCueMixer::TCueMixer(int rate, int replaceableFrames) : rate_(rate), replaceableFrames_(replaceableFrames) {}

bool TCueMixer::Submit(TCueSamplesPtr samples, std::optional<std::int64_t> frame, const void* source)
{
    return samples && Push(TKind::Cue, std::move(samples), frame, source);
}

bool TCueMixer::Predict(TCueSamplesPtr samples, std::int64_t frame, const void* source)
{
    return samples && Push(TKind::Prediction, std::move(samples), frame, source);
}

bool TCueMixer::Decide(TCueSamplesPtr samples, std::int64_t frame, const void* source)
{
    return Push(TKind::Decision, std::move(samples), frame, source);
}

bool TCueMixer::Withdraw(const void* source, std::int64_t frame)
{
    return Push(TKind::Withdrawal, nullptr, frame, source);
}

bool TCueMixer::Push(TKind kind, TCueSamplesPtr samples, std::optional<std::int64_t> frame, const void* source)
{
    if (samples && heldCount_ == kMaxHeld) {
        ReleaseUnused();  // not kept up with by the caller: frees here
        if (heldCount_ == kMaxHeld)
            return false;
    }
    const TRequest request{kind, samples.get(), samples ? nextSerial_ : 0, frame.has_value(), frame.value_or(0),
                           source};
    if (!requests_.Push(request))
        return false;
    // Held as it is handed over (`samples` keeps them meanwhile), so they
    // outlive every read.
    if (samples) {
        held_[(heldFirst_ + heldCount_) % kMaxHeld] = {nextSerial_++, std::move(samples)};
        ++heldCount_;
    }
    return true;
}

void TCueMixer::ReleaseUnused()
{
    const std::uint64_t oldest = oldestInUse_.load(std::memory_order_acquire);
    while (heldCount_ > 0 && held_[heldFirst_].first < oldest) {
        held_[heldFirst_].second.reset();
        heldFirst_ = (heldFirst_ + 1) % kMaxHeld;
        --heldCount_;
    }
}

void TCueMixer::Render(float* out, int frames, int channels, std::int64_t firstFrame)
{
    Mix(out, frames, channels, firstFrame);
}

void TCueMixer::RenderAgain(float* out, int frames, int channels, std::int64_t firstFrame)
{
    // Frames whose cues were let go of come out without them: the backend
    // asked for more than it said it may.
    if (firstFrame < KeptFrom() || firstFrame + frames > asked_)
        ++rewritesOutsideKept_;
    Mix(out, frames, channels, firstFrame);
}

void TCueMixer::Mix(float* out, int frames, int channels, std::int64_t firstFrame)
{
    // Frames before the latest asked for are asked for again: rendered
    // from the cues kept for them, as they were but for what changed since.
    // Each cue's samples are read from its own start on, so one that starts
    // after the first frame rendered again is read from its first sample.
    rendered_ = firstFrame;
    TakeRequests();
    const std::int64_t end = firstFrame + frames;

    // The cue sounding at the buffer's first frame, if any: the last one
    // started by then.
    int active = -1;
    while (active + 1 < voiceCount_ && voices_[std::size_t(active + 1)].start <= firstFrame)
        ++active;
    const int fadeFrames = FadeFrames(rate_);
    const bool quietNow = active < 0 || (voices_[std::size_t(active)].End() <= firstFrame &&
                                         (active == 0 || voices_[std::size_t(active)].start + fadeFrames <= firstFrame));
    const bool nothingStarts = active + 1 >= voiceCount_ || voices_[std::size_t(active + 1)].start >= end;
    if (quietNow && nothingStarts) {
        std::fill(out, out + std::ptrdiff_t(frames) * channels, 0.0f);
    } else {
        for (int i = 0; i < frames; ++i) {
            const std::int64_t frame = firstFrame + i;
            while (active + 1 < voiceCount_ && voices_[std::size_t(active + 1)].start <= frame)
                ++active;
            float sample = 0.0f;
            if (active >= 0) {
                const TVoice& v = voices_[std::size_t(active)];
                const std::int64_t pos = frame - v.start;
                if (pos < std::int64_t(v.samples->samples.size()))
                    sample += v.samples->samples[std::size_t(pos)];
                // The cue it cut fades out under it.
                const std::int64_t step = frame - v.start;
                if (active > 0 && step < fadeFrames) {
                    const TVoice& cut = voices_[std::size_t(active - 1)];
                    const std::int64_t cutPos = frame - cut.start;
                    if (cutPos < std::int64_t(cut.samples->samples.size()))
                        sample += cut.samples->samples[std::size_t(cutPos)] * float(fadeFrames - step) /
                                  float(fadeFrames + 1);
                }
            }
            sample = std::clamp(sample, -1.0f, 1.0f);
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = sample;
        }
    }
    rendered_ = end;
    asked_ = std::max(asked_, end);
    Forget();
    Publish();
}

void TCueMixer::TakeRequests()
{
    TRequest request{};
    while (requests_.Pop(request)) {
        if (request.samples)
            nextUnseen_ = request.serial + 1;
        switch (request.kind) {
        case TKind::Cue:
            Schedule(request);
            break;
        case TKind::Prediction:
            SchedulePrediction(request);
            break;
        case TKind::Decision:
            ApplyDecision(request);
            break;
        case TKind::Withdrawal: {
            // Never a cue already heard: only from the frames asked for now on.
            const std::int64_t from = std::max(request.frame, rendered_);
            for (int i = voiceCount_ - 1; i >= 0; --i)
                if (voices_[std::size_t(i)].source == request.source && voices_[std::size_t(i)].start >= from)
                    Remove(i);
            break;
        }
        }
    }
}

void TCueMixer::Schedule(const TRequest& request)
{
    std::int64_t start = rendered_;
    if (request.hasFrame) {
        if (request.frame < rendered_)
            ++lateStarts_;
        start = std::max(rendered_, request.frame);
    }
    // The newest call wins: a cue waiting to start at or after this one
    // never sounds. Predictions stand: they stand for later calls.
    for (int i = voiceCount_ - 1; i >= 0 && voices_[std::size_t(i)].start >= start; --i)
        if (!voices_[std::size_t(i)].predicted)
            Remove(i);
    Insert(TVoice{request.samples, request.serial, start, request.source, false});
}

void TCueMixer::SchedulePrediction(const TRequest& request)
{
    if (request.frame < rendered_)
        return;  // too late to be of use: its handler decides alone
    for (int i = 0; i < voiceCount_; ++i)
        if (voices_[std::size_t(i)].source == request.source && voices_[std::size_t(i)].start == request.frame)
            return;  // decided already
    Insert(TVoice{request.samples, request.serial, request.frame, request.source, true});
}

void TCueMixer::ApplyDecision(const TRequest& request)
{
    if (request.frame < rendered_) {
        // Its frame has begun to sound, with what was predicted for it.
        ++lateDecisions_;
        return;
    }
    for (int i = 0; i < voiceCount_; ++i) {
        const TVoice& v = voices_[std::size_t(i)];
        if (v.predicted && v.source == request.source && v.start == request.frame) {
            Remove(i);
            break;
        }
    }
    if (request.samples)
        Schedule(request);
}

// Keeps the voices in order of their start frames; the oldest goes when all
// are taken.
void TCueMixer::Insert(const TVoice& voice)
{
    if (voiceCount_ == kMaxVoices)
        Remove(0);
    int at = voiceCount_;
    while (at > 0 && voices_[std::size_t(at - 1)].start > voice.start)
        --at;
    std::copy_backward(voices_.begin() + at, voices_.begin() + voiceCount_, voices_.begin() + voiceCount_ + 1);
    voices_[std::size_t(at)] = voice;
    ++voiceCount_;
}

void TCueMixer::Remove(int index)
{
    std::copy(voices_.begin() + index + 1, voices_.begin() + voiceCount_, voices_.begin() + index);
    --voiceCount_;
}

// Lets go of the cues that can sound in no frame that may still be asked
// for: ended, or cut by a later one, before it.
void TCueMixer::Forget()
{
    const std::int64_t keepFrom = KeptFrom();
    const int fadeFrames = FadeFrames(rate_);
    int drop = 0;
    while (drop < voiceCount_) {
        const TVoice& v = voices_[std::size_t(drop)];
        const bool cut = drop + 1 < voiceCount_ && voices_[std::size_t(drop + 1)].start + fadeFrames <= keepFrom;
        if (!cut && v.End() > keepFrom)
            break;
        ++drop;
    }
    if (drop > 0) {
        std::copy(voices_.begin() + drop, voices_.begin() + voiceCount_, voices_.begin());
        voiceCount_ -= drop;
    }
}

void TCueMixer::Publish()
{
    std::uint64_t oldest = nextUnseen_;
    for (int i = 0; i < voiceCount_; ++i)
        oldest = std::min(oldest, voices_[std::size_t(i)].serial);
    oldestInUse_.store(oldest, std::memory_order_release);
}
