// The output stream through PipeWire itself.
//
// The stream plays F32 stereo at the graph's own rate, so nothing is
// resampled, and asks for a long block (PW_KEY_NODE_LATENCY 2048/48000,
// 43 ms), so it never pulls the graph below the block size it would run at
// anyway. It names no target, so it follows the default output.
//
// Timing comes from the graph itself (pw_stream_get_time_n): each cycle
// says when it began on the monotonic clock and how far the driver's frame
// counter had come, and our buffer for that cycle is asked for when it
// begins. The pace is the driver's: its frames against the monotonic clock
// over a long baseline. Our frames follow the driver's counter: cycles it
// ran without us (our thread held up) are skipped, so no frame is heard
// later than its place.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/audio_graph_cycles.h"
#include "platform/audio/audio_pipewire_socket.h"
#include "platform/audio/audio_server_backend.h"
#include "platform/audio/audio_stream_names.h"
#include "platform/base/messages.h"

namespace {

constexpr int kChannels = 2;
// The block the stream asks the graph for, in frames at the usual rate: the
// graph's default largest quantum (43 ms).
constexpr int kBlockFrames = 2048;
static_assert(kBlockFrames * 1000 <= kLongestBuffer.count() * kUsualRate, "the timers' lead covers the block");

class TPipeWireAudioBackend final : public TServerAudioBackend {
public:
    TPipeWireAudioBackend() = default;
    ~TPipeWireAudioBackend() override;

    void Start(TAudioRenderer& renderer) override;
    void Close() override;

private:
    TServerAnswer ConnectToServer() override;
    void Disconnect() override;
    // The daemon has not said it went away (read without the loop's lock).
    bool StillConnected() override { return core_ && !coreFailed_.load(std::memory_order_acquire); }
    std::optional<TStreamFormat> OpenStream(std::string& whyNot) override;
    // With the loop locked: waits for a signal, at most the answer time.
    bool WaitLocked();

    static void OnCoreInfo(void* self, const pw_core_info* info);
    static void OnCoreDone(void* self, uint32_t id, int seq);
    static void OnCoreError(void* self, uint32_t id, int seq, int res, const char* message);
    static void OnStreamState(void* self, pw_stream_state old, pw_stream_state state, const char* error);
    static void OnProcess(void* self);
    void Process();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    pw_core_events coreEvents_{};
    int syncSeq_ = 0;
    bool synced_ = false;
    std::atomic<bool> coreFailed_{false};  // set on the loop thread
    int graphRate_ = kUsualRate;

    pw_stream* stream_ = nullptr;
    spa_hook streamListener_{};
    pw_stream_events streamEvents_{};

    // The data thread's while the stream runs.
    std::atomic<TAudioRenderer*> renderer_{nullptr};
    std::int64_t frame_ = 0;     // the first of the buffer being rendered
    std::int64_t rendered_ = 0;  // the first frame never given to the renderer
    TPaceBaseline pace_;  // of the driver's counter
    TGraphCycles cycles_;  // of this stream
    int lastFrames_ = 0;
    double nsPerFrame_ = 0;
};

TPipeWireAudioBackend::~TPipeWireAudioBackend()
{
    Close();
    Disconnect();
}

bool TPipeWireAudioBackend::WaitLocked()
{
    return pw_thread_loop_timed_wait(loop_, int(kServerAnswerTime.count())) == 0;
}

void TPipeWireAudioBackend::OnCoreInfo(void* self, const pw_core_info* info)
{
    auto* b = static_cast<TPipeWireAudioBackend*>(self);
    if (const char* rate = info && info->props ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr) {
        const int r = std::atoi(rate);
        if (UsableRate(r))
            b->graphRate_ = r;
    }
}

void TPipeWireAudioBackend::OnCoreDone(void* self, uint32_t id, int seq)
{
    auto* b = static_cast<TPipeWireAudioBackend*>(self);
    if (id == PW_ID_CORE && seq == b->syncSeq_) {
        b->synced_ = true;
        pw_thread_loop_signal(b->loop_, false);
    }
}

void TPipeWireAudioBackend::OnCoreError(void* self, uint32_t id, int, int res, const char*)
{
    auto* b = static_cast<TPipeWireAudioBackend*>(self);
    if (id == PW_ID_CORE && res == -EPIPE) {
        // The daemon went away.
        b->coreFailed_.store(true, std::memory_order_release);
        if (b->stream_)
            b->MarkLost(true);
        pw_thread_loop_signal(b->loop_, false);
    }
}

// PipeWire's own lines on standard error kept back while it is probed: a
// library without its configuration (installed without the daemon's
// package) or a daemon that does not answer says so at every attempt, and
// we say what matters once, ourselves. PIPEWIRE_DEBUG set by the user keeps
// its say.
class TQuietPipeWireLog {
public:
    TQuietPipeWireLog() : level_(pw_log_level)
    {
        if (!std::getenv("PIPEWIRE_DEBUG"))
            pw_log_set_level(SPA_LOG_LEVEL_NONE);
    }
    ~TQuietPipeWireLog() { pw_log_set_level(level_); }
    TQuietPipeWireLog(const TQuietPipeWireLog&) = delete;
    TQuietPipeWireLog& operator=(const TQuietPipeWireLog&) = delete;

private:
    const spa_log_level level_;
};

TServerAnswer TPipeWireAudioBackend::ConnectToServer()
{
    // No socket, no daemon: the library is not even asked.
    if (!PipeWireSocketThere())
        return TServerAnswer::Absent;
    pw_init(nullptr, nullptr);
    const TQuietPipeWireLog quiet;
    loop_ = pw_thread_loop_new("tockwise-pipewire", nullptr);
    if (!loop_)
        return TServerAnswer::Absent;
    // The audio clients' configuration: its real-time module gives the
    // stream's data thread real-time priority (directly or through RTKit,
    // where allowed), so a busy machine does not make us miss a graph cycle.
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", PW_KEY_APP_NAME, kStreamName,
                                                PW_KEY_APP_ID, kApplicationId, PW_KEY_APP_ICON_NAME, kIconName,
                                                nullptr),
                              0);
    if (!context_ || pw_thread_loop_start(loop_) != 0)
        return TServerAnswer::Absent;
    pw_thread_loop_lock(loop_);
    // Never starts a daemon: only one that already runs answers.
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_) {
        coreEvents_.version = PW_VERSION_CORE_EVENTS;
        coreEvents_.info = &TPipeWireAudioBackend::OnCoreInfo;
        coreEvents_.done = &TPipeWireAudioBackend::OnCoreDone;
        coreEvents_.error = &TPipeWireAudioBackend::OnCoreError;
        pw_core_add_listener(core_, &coreListener_, &coreEvents_, this);
        // Its answer to a round trip brings the graph's rate with it.
        syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
        while (!synced_ && !coreFailed_)
            if (!WaitLocked())
                break;
    }
    const bool reached = core_ && !coreFailed_;
    const bool synced = synced_;
    pw_thread_loop_unlock(loop_);
    if (!reached)
        return TServerAnswer::Absent;
    // Connected, but no answer in time: the daemon is there, and hangs.
    return synced ? TServerAnswer::Answered : TServerAnswer::Silent;
}

void TPipeWireAudioBackend::Disconnect()
{
    synced_ = false;
    coreFailed_.store(false, std::memory_order_relaxed);
    if (loop_)
        pw_thread_loop_stop(loop_);
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    if (context_) {
        pw_context_destroy(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pw_thread_loop_destroy(loop_);
        loop_ = nullptr;
    }
}

void TPipeWireAudioBackend::OnStreamState(void* self, pw_stream_state old, pw_stream_state state, const char*)
{
    auto* b = static_cast<TPipeWireAudioBackend*>(self);
    // An error, or a stream that was connected and is no more (we remove
    // this listener before ending it ourselves).
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED))
        b->MarkLost(false);
    pw_thread_loop_signal(b->loop_, false);
}

std::optional<TStreamFormat> TPipeWireAudioBackend::OpenStream(std::string& whyNot)
{
    pw_thread_loop_lock(loop_);
    const int rate = graphRate_;
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_NAME, kStreamName,
        PW_KEY_APP_NAME, kStreamName, PW_KEY_NODE_NAME, kStreamName, PW_KEY_NODE_DESCRIPTION, kStreamName,
        nullptr);
    if (props)
        pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%d/%d", kBlockFrames, kUsualRate);
    stream_ = coreFailed_ ? nullptr : pw_stream_new(core_, kStreamName, props);
    bool ready = false;
    if (stream_) {
        streamEvents_ = pw_stream_events{};
        streamEvents_.version = PW_VERSION_STREAM_EVENTS;
        streamEvents_.state_changed = &TPipeWireAudioBackend::OnStreamState;
        streamEvents_.process = &TPipeWireAudioBackend::OnProcess;
        pw_stream_add_listener(stream_, &streamListener_, &streamEvents_, this);

        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = std::uint32_t(rate);
        info.channels = kChannels;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        // Room for the one format built here (a raw audio format with two
        // channel positions: some 200 bytes), with plenty to spare; a builder
        // that runs out of room builds nothing rather than overflow.
        std::uint8_t buffer[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        // Inactive until Start; the process callback on PipeWire's real-time
        // data thread, which is what the renderer is made for.
        const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                           PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_INACTIVE);
        if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) == 0) {
            const char* error = nullptr;
            pw_stream_state state;
            while ((state = pw_stream_get_state(stream_, &error)) == PW_STREAM_STATE_CONNECTING)
                if (!WaitLocked())
                    break;
            ready = state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING;
        }
    }
    pw_thread_loop_unlock(loop_);
    if (!ready) {
        whyNot = PipeWireRefusedReason;
        return std::nullopt;
    }
    return TStreamFormat{rate, kChannels, kBlockFrames};
}

void TPipeWireAudioBackend::Start(TAudioRenderer& renderer)
{
    if (!stream_)
        return;
    pw_thread_loop_lock(loop_);
    frame_ = 0;
    rendered_ = 0;
    cycles_.Restart();
    pace_.Restart();
    nsPerFrame_ = 1e9 / format_.rate;
    timing_.Publish(TStreamTiming{});
    renderer_.store(&renderer, std::memory_order_release);
    pw_stream_set_active(stream_, true);
    pw_thread_loop_unlock(loop_);
}

void TPipeWireAudioBackend::Close()
{
    if (!stream_)
        return;
    pw_thread_loop_lock(loop_);
    spa_hook_remove(&streamListener_);
    pw_stream_destroy(stream_);  // waits until the data thread has left it
    stream_ = nullptr;
    renderer_.store(nullptr, std::memory_order_relaxed);
    pw_thread_loop_unlock(loop_);
    timing_.Publish(TStreamTiming{});
}

void TPipeWireAudioBackend::OnProcess(void* self)
{
    static_cast<TPipeWireAudioBackend*>(self)->Process();
}

void TPipeWireAudioBackend::Process()
{
    // This cycle began at `now`, when the driver's counter stood at `ticks`;
    // the buffer about to be rendered is asked for then.
    pw_time time{};
    const bool timed = pw_stream_get_time_n(stream_, &time, sizeof time) == 0 && time.now > 0 &&
                       time.rate.num > 0 && time.rate.denom > 0;
    // Asked again in a cycle we have rendered for (the graph catching up
    // after a stall refills the stream's queue): a buffer rendered now would
    // be heard a cycle late, and every one after it too. The next cycle asks
    // in time.
    if (timed && cycles_.AskedAgain(time.ticks))
        return;
    pw_buffer* b = pw_stream_dequeue_buffer(stream_);
    if (!b)
        return;
    spa_data& data = b->buffer->datas[0];
    TAudioRenderer* renderer = renderer_.load(std::memory_order_acquire);
    if (!data.data || !renderer) {
        pw_stream_queue_buffer(stream_, b);
        return;
    }
    const int stride = int(sizeof(float)) * format_.channels;
    int frames = int(data.maxsize) / stride;
    if (b->requested > 0)
        frames = std::min(frames, int(b->requested));

    const double ticksPerSecond = timed ? double(time.rate.denom) / time.rate.num : 0;
    if (timed) {
        // Cycles the graph ran without us skipped; the pace measured afresh
        // where the counter and the clock disagree (TGraphCycles).
        const TGraphCycles::TCycle cycle =
            cycles_.Begin(time.now, time.ticks, ticksPerSecond, frame_, lastFrames_, nsPerFrame_, format_.rate);
        if (cycle.paceRestarts)
            pace_.Restart();
        frame_ = cycle.firstFrame;
    }

    // A buffer that starts on frames rendered before (a new driver's cycle
    // began before our last buffer's end) plays them silent: each frame is
    // asked for once, and the rest keep their moments.
    auto* out = static_cast<float*>(data.data);
    const int repeated = int(std::clamp<std::int64_t>(rendered_ - frame_, 0, frames));
    std::fill(out, out + std::ptrdiff_t(repeated) * format_.channels, 0.0f);
    if (repeated < frames)
        renderer->Render(out + std::ptrdiff_t(repeated) * format_.channels, frames - repeated, format_.channels,
                         frame_ + repeated);
    rendered_ = std::max(rendered_, frame_ + frames);
    data.chunk->offset = 0;
    data.chunk->stride = stride;
    data.chunk->size = std::uint32_t(frames * stride);
    pw_stream_queue_buffer(stream_, b);

    if (timed) {
        // The driver's ns per tick against its nominal, applied to our frames.
        const double nominalNsPerTick = 1e9 / ticksPerSecond;
        if (const std::optional<double> nsPerTick = pace_.Sight(time.now, double(time.ticks), nominalNsPerTick))
            nsPerFrame_ = *nsPerTick / nominalNsPerTick * 1e9 / format_.rate;
        // Heard after the graph's cycle that takes it and the device's delay.
        latencyNs_.store(std::llround((double(frames) + double(time.delay)) * nsPerFrame_), std::memory_order_relaxed);
        TStreamTiming t;
        t.valid = frame_ > 0;  // from the second cycle: the stream runs at the graph's pace
        t.frame = frame_;
        t.timeNs = time.now;
        t.nsPerFrame = nsPerFrame_;
        t.nextFrame = rendered_;
        timing_.Publish(t);
    }
    frame_ += frames;
    lastFrames_ = frames;
}

} // namespace

std::unique_ptr<TAudioBackend> CreatePipeWireAudioBackend()
{
    return CreateServerAudioBackend<TPipeWireAudioBackend>();
}
