#include "platform/audio/audio_cue_mixer.h"

#include <algorithm>

TCueMixer::TCueMixer(int rate, std::chrono::nanoseconds latency, std::optional<double> deviceRate)
    : rate_(rate), latency_(latency), clock_(double(rate), deviceRate)
{
    held_.reserve(64);
}

bool TCueMixer::Submit(TCueSamplesPtr samples, std::optional<TMonoTime> due)
{
    ReleaseUnused();
    if (!samples)
        return false;
    TRequest request{samples.get(), nextSerial_++, due.has_value(), 0};
    if (due)
        request.dueNs = std::chrono::duration_cast<std::chrono::nanoseconds>(due->time_since_epoch()).count();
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

void TCueMixer::Render(float* out, int frames, int channels, TMonoTime now)
{
    // A pause longer than the slowest beat lets the grid move.
    const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    if (!paced_ && rendered_ > 0 && double(nowNs - lastCallbackNs_) >= 0.5e9 * frames / rate_) {
        paced_ = true;
        clock_.StartPace(now, rendered_);
    }
    lastCallbackNs_ = nowNs;
    clock_.OnCallback(now, rendered_, rendered_ - lastRequestFrame_ > std::int64_t(kQuietSeconds * rate_));
    if (paced_)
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
        lastRequestFrame_ = rendered_;
        Schedule(request);
    }
}

void TCueMixer::Schedule(const TRequest& request)
{
    std::int64_t start = rendered_;
    if (request.hasDue) {
        const TMonoTime due{std::chrono::duration_cast<TMonoClock::duration>(std::chrono::nanoseconds(request.dueNs))};
        start = std::max(rendered_, clock_.FrameAt(due + latency_));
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
