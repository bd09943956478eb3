#include "platform/audio/audio_cue_mixer.h"

#include <algorithm>

TCueMixer::TCueMixer(int rate) : rate_(rate)
{
    held_.reserve(64);
}

bool TCueMixer::Submit(TCueSamplesPtr samples, std::optional<std::int64_t> frame)
{
    ReleaseUnused();
    if (!samples)
        return false;
    const TRequest request{samples.get(), nextSerial_++, frame.has_value(), frame.value_or(0)};
    // Held before it is handed over, so the samples outlive every read.
    held_.emplace_back(request.serial, std::move(samples));
    if (!requests_.Push(request)) {
        held_.pop_back();
        return false;
    }
    return true;
}

void TCueMixer::ReleaseUnused()
{
    const std::uint64_t oldest = oldestInUse_.load(std::memory_order_acquire);
    const auto firstKept =
        std::find_if(held_.begin(), held_.end(), [oldest](const auto& h) { return h.first >= oldest; });
    held_.erase(held_.begin(), firstKept);
}

void TCueMixer::Render(float* out, int frames, int channels, std::int64_t firstFrame)
{
    rendered_ = firstFrame;
    TakeRequests();

    const bool silent = !current_.samples && !fading_.samples &&
                        (pendingCount_ == 0 || pending_[0].start >= rendered_ + frames);
    if (silent) {
        std::fill(out, out + std::ptrdiff_t(frames) * channels, 0.0f);
        rendered_ += frames;
        Publish();
        return;
    }

    const int fadeFrames = std::max(1, rate_ / 1000);
    for (int i = 0; i < frames; ++i) {
        const std::int64_t frame = rendered_ + i;
        while (pendingCount_ > 0 && pending_[0].start <= frame) {
            if (current_.samples) {
                fading_ = current_;
                fadeStart_ = frame;
            }
            current_ = pending_[0];
            std::copy(pending_.begin() + 1, pending_.begin() + pendingCount_, pending_.begin());
            --pendingCount_;
        }

        float sample = 0.0f;
        if (current_.samples) {
            const std::int64_t pos = frame - current_.start;
            if (pos < std::int64_t(current_.samples->samples.size()))
                sample += current_.samples->samples[std::size_t(pos)];
            else
                current_ = {};
        }
        if (fading_.samples) {
            const std::int64_t pos = frame - fading_.start;
            const std::int64_t step = frame - fadeStart_;
            if (step < fadeFrames && pos < std::int64_t(fading_.samples->samples.size()))
                sample += fading_.samples->samples[std::size_t(pos)] * float(fadeFrames - step) / float(fadeFrames + 1);
            else
                fading_ = {};
        }
        sample = std::clamp(sample, -1.0f, 1.0f);
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = sample;
    }
    rendered_ += frames;
    Publish();
}

void TCueMixer::TakeRequests()
{
    TRequest request{};
    while (requests_.Pop(request)) {
        nextUnseen_ = request.serial + 1;
        Schedule(request);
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
    // The newest call wins: a cue waiting to start at or after this one never sounds.
    while (pendingCount_ > 0 && pending_[pendingCount_ - 1].start >= start)
        --pendingCount_;
    if (pendingCount_ == kMaxPending) {
        std::copy(pending_.begin() + 1, pending_.end(), pending_.begin());
        --pendingCount_;
    }
    pending_[pendingCount_++] = TVoice{request.samples, request.serial, start};
}

void TCueMixer::Publish()
{
    std::uint64_t oldest = nextUnseen_;
    if (current_.samples)
        oldest = std::min(oldest, current_.serial);
    if (fading_.samples)
        oldest = std::min(oldest, fading_.serial);
    for (int i = 0; i < pendingCount_; ++i)
        oldest = std::min(oldest, pending_[i].serial);
    oldestInUse_.store(oldest, std::memory_order_release);
}
