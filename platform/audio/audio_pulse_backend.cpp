// The output stream through libpulse: PulseAudio, and PipeWire's PulseAudio
// server where only that answers.
//
// Buffer metrics of our own: the server keeps 250 ms of ours queued
// (tlength) and asks for more only when 95 ms have gone (minreq); the sink's
// own latency is not adjusted to ours (no PA_STREAM_ADJUST_LATENCY), so the
// server asks for no less than tlength - 2 minreq = 60 ms of it: short
// enough that a cue decided just before it is heard goes into frames the
// sink has not yet taken, long enough that a sink rendering in blocks of its
// latency wakes itself and the server under 20 times a second.
//
// Timing comes from the server's own reports, as they stand: which frame was
// being heard when the server made each, the least delayed of the recent ones
// dating the stream (TPulseReports). A frame is asked for when
// the stream's queue and the sink's buffer lie between it and the ear, so
// "frame F is asked for" is "F is heard" less tlength and the sink's latency.
// The stream's frames are counted from 0 in the order they are written, which
// is also the server's write index: nothing is ever written elsewhere.
//
// The stream has the sink's own sample format where that is 16-bit (most
// sound cards'), so that the server mixes it as it comes instead of
// converting every sample of it, ten times a second: that conversion was
// the larger part of the server's work for us. The mixer's floats are
// converted here, as they are rendered.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/audio_pulse_connection.h"
#include "platform/audio/audio_pulse_queue.h"
#include "platform/audio/audio_pulse_reports.h"
#include "platform/audio/audio_server_backend.h"
#include "platform/audio/audio_stream_names.h"
#include "platform/base/messages.h"
#include "platform/timer/clock.h"

namespace {

// The queue the server keeps filled: long, so that a busy machine never
// starves it, and the server's and our wake-ups stay rare. About what
// other desktop players ask for (250 ms).
constexpr std::chrono::milliseconds kTargetQueue{250};
// The sink's own latency our stream asks for (tlength - 2 minreq, see
// above): how far ahead of the ear the sink takes our frames. A cue decided
// later than that goes in by a rewind of the sink, which on a sink that
// renders ahead in long blocks loses up to tens of milliseconds of it
// (measured on a null sink at 150 ms); a handler decides 80 ms before its
// cue is heard, so less than that.
constexpr std::chrono::milliseconds kSinkLatency{60};
// How much must have gone before the server asks again: what the queue and
// the sink's latency leave (95 ms: about 10 requests a second).
constexpr std::chrono::milliseconds kRequestSize{(kTargetQueue - kSinkLatency) / 2};
static_assert(kRequestSize <= kLongestBuffer, "a request is the stream's buffer, which the cues' margin covers");
// How often the server is asked for a timing report once the stream plays
// (see AskForReport).
constexpr std::int64_t kReportIntervalNs = 1'000'000'000;
static_assert(TPulseReports::kMaxAgeNs > kReportIntervalNs, "the reports asked for count");
static_assert(TPulseReports::kWindowNs > kReportIntervalNs, "the least delayed of more than one report dates the stream");
// A sink catching up asks again within milliseconds; once it asks no sooner
// than this after the last write (half the usual 95 ms), it plays at its
// pace again; in any case after a second (a sink catching up takes tens of
// milliseconds), so that a server that always asks that often is dated.
constexpr std::int64_t kCaughtUpGapNs = std::chrono::nanoseconds(kRequestSize).count() / 2;
constexpr std::int64_t kLongestCatchUpNs = 1'000'000'000;
// How long before a queued frame is heard it may still be replaced: the
// server takes a write to a frame the sink has already rendered as a
// request to render again from there (a rewind), which the sink's thread
// does at once. Where the frame heard now stands is known from the
// server's reports to about 20 ms (measured on a null sink: a first tick
// placed 20 ms ahead lost its first 0.8 ms), so 30 ms.
constexpr std::chrono::milliseconds kRewriteMargin{30};
// After PipeWire's PulseAudio server moved the stream to another sink: how
// long its reports are gathered before the frames it dropped are put right
// (its reports come after every write, about 10 a second, and the least
// delayed of them dates the stream to half a millisecond), and the least
// shift put right (well past that scatter).
constexpr std::int64_t kMoveSettleNs = 500'000'000;
constexpr std::chrono::milliseconds kMoveNoise{2};
std::int64_t WallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
std::int64_t TimevalNs(const timeval& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + std::int64_t(t.tv_usec) * 1000; }
// Frames rendered at a time for a 16-bit stream, before they are converted
// into the server's memory: a few milliseconds, small enough to live in the
// backend, so rendering allocates nothing.
constexpr int kConvertFrames = 512;
constexpr int kMaxChannels = 2;  // see TPulseConnection::DefaultSink

// The mixer's samples (within -1..1) as 16-bit integers.
void ToSixteenBit(const float* from, std::int16_t* to, std::size_t samples)
{
    for (std::size_t i = 0; i < samples; ++i)
        to[i] = std::int16_t(std::lrint(std::clamp(from[i], -1.0f, 1.0f) * 32767.0f));
}

class TPulseAudioBackend final : public TServerAudioBackend {
public:
    TPulseAudioBackend() = default;
    ~TPulseAudioBackend() override;

    void PlaceInWritten(const TPlaceCues& place) override;
    void Start(TAudioRenderer& renderer) override;
    void Close() override;

private:
    TServerAnswer ConnectToServer() override;
    void Disconnect() override { server_.Disconnect(); }
    bool StillConnected() override { return server_.StillReady(); }
    std::optional<TStreamFormat> OpenStream(std::string& whyNot) override;

    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWrite(pa_stream* stream, size_t bytes, void* self);
    static void OnLatencyUpdate(pa_stream* stream, void* self);
    static void OnMoved(pa_stream* stream, void* self);
    static void OnStarted(pa_stream* stream, void* self);
    void Write(size_t bytes);
    size_t PutMoveRight(size_t bytes);
    bool SettleMove(double heardFrame, std::int64_t ns);
    bool RenderAndWrite(std::int64_t& frame, size_t bytes, pa_seek_mode_t seek);
    void Render(void* data, int frames, std::int64_t frame, bool again);
    void WriteAgain(std::int64_t from);
    std::optional<std::int64_t> FirstReplaceable() const;
    bool TakenFasterThanPlayed() const;
    void TakeReport();
    void PublishTiming();
    void AskForReport(bool atOnce = false);
    TPulseQueue Queue() const;
    double AheadFrames() const { return Queue().AheadFrames(); }

    TPulseConnection server_;
    pa_stream* stream_ = nullptr;
    bool rawReports_ = false;  // PipeWire's PulseAudio server
    bool sixteenBit_ = false;  // the stream's samples, else 32-bit floats
    std::size_t frameBytes_ = 0;

    // The loop thread's, under the loop's lock.
    TAudioRenderer* renderer_ = nullptr;
    std::int64_t written_ = 0;  // frames
    bool reportAsked_ = false;
    std::int64_t lastAskNs_ = 0;
    std::int64_t lastWriteNs_ = 0;
    std::int64_t catchingUpSinceNs_ = 0;
    // The server took our frames faster than they are played (a held-up sink
    // catching up): its reports are not taken until it asks at its pace again.
    bool catchingUp_ = false;
    TPaceBaseline pace_;
    double nsPerFrame_ = 0;
    TPulseReports reports_;
    std::array<float, std::size_t(kConvertFrames * kMaxChannels)> converting_{};
    TStreamTiming line_;  // from the reports
    // The frame heard at a moment, by the reports (line_ without rounding).
    double heard_ = 0;
    std::int64_t heardAtNs_ = 0;

    // A move by PipeWire's PulseAudio server drops frames it counts heard
    // (see TPulseQueue::FramesToPutRight). Until they are put right the line
    // before the move is kept; the frames after the correction are heard
    // where it says. Frames are the mixer's; the server's index runs `lag_`
    // ahead of them (silence written, less frames left out) from its frame
    // `shiftedAt_` on, where the reports are taken afresh.
    struct TMoveCheck {
        bool active = false;
        double heard = 0;
        std::int64_t heardAtNs = 0;
        double nsPerFrame = 0;
        std::int64_t movedAtNs = 0;
    } move_;
    std::int64_t pendingShift_ = 0;  // frames: silence to write (> 0), or to leave out (< 0)
    std::int64_t lag_ = 0;
    std::int64_t shiftedAt_ = 0;
    bool awaitingShifted_ = false;   // the server has not yet read up to shiftedAt_
};

TPulseAudioBackend::~TPulseAudioBackend()
{
    Close();
    Disconnect();
}

// The server going away fails the context and the stream (their callbacks
// are removed before we end them ourselves).
void TPulseAudioBackend::OnContextState(pa_context* context, void* self)
{
    auto* b = static_cast<TPulseAudioBackend*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && b->stream_)
        b->MarkLost(true);
    pa_threaded_mainloop_signal(b->server_.Loop(), 0);
}

void TPulseAudioBackend::OnStreamState(pa_stream* stream, void* self)
{
    auto* b = static_cast<TPulseAudioBackend*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        b->MarkLost(false);
    pa_threaded_mainloop_signal(b->server_.Loop(), 0);
}

TServerAnswer TPulseAudioBackend::ConnectToServer()
{
    const TServerAnswer answer = server_.Connect(&TPulseAudioBackend::OnContextState, this);
    rawReports_ = server_.ThroughPipeWire();
    return answer;
}

std::optional<TStreamFormat> TPulseAudioBackend::OpenStream(std::string& whyNot)
{
    pa_threaded_mainloop_lock(server_.Loop());
    server_.StartWaiting();
    const auto sink = server_.Ready() ? server_.DefaultSink() : TPulseConnection::TDefaultSink{};
    sixteenBit_ = sink.sixteenBit;
    const pa_sample_spec spec{sixteenBit_ ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE, std::uint32_t(sink.rate),
                              std::uint8_t(sink.channels)};
    frameBytes_ = pa_frame_size(&spec);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, kStreamName);
    stream_ = server_.Ready() ? pa_stream_new_with_proplist(server_.Context(), kStreamName, &spec, nullptr, props) : nullptr;
    pa_proplist_free(props);
    bool ready = false;
    bool answered = true;
    if (stream_) {
        const std::size_t frameBytes = frameBytes_;
        auto bytes = [&](std::chrono::milliseconds ms) {
            return std::uint32_t(std::int64_t(sink.rate) * ms.count() / 1000 * std::int64_t(frameBytes));
        };
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = bytes(kTargetQueue);
        attr.minreq = bytes(kRequestSize);
        // No pre-buffering: playback starts when Start uncorks the stream,
        // and an underrun (we were held up longer than the queue lasts) does
        // not pause it. The server plays silence for us meanwhile and moves
        // its read index on, dropping what we write late for a frame already
        // gone by; so every frame keeps its place and the beat its grid.
        // (With pre-buffering the stream would wait for us, and everything
        // after it would sound that much late.)
        attr.prebuf = 0;
        attr.fragsize = std::uint32_t(-1);
        pa_stream_set_state_callback(stream_, &TPulseAudioBackend::OnStreamState, this);
        pa_stream_set_write_callback(stream_, &TPulseAudioBackend::OnWrite, this);
        pa_stream_set_latency_update_callback(stream_, &TPulseAudioBackend::OnLatencyUpdate, this);
        pa_stream_set_moved_callback(stream_, &TPulseAudioBackend::OnMoved, this);
        pa_stream_set_started_callback(stream_, &TPulseAudioBackend::OnStarted, this);
        // No device named, so the stream follows the default output; corked
        // until Start; timing reports are asked for as we write (AskForReport).
        const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) == 0) {
            pa_stream_state_t state;
            while ((state = pa_stream_get_state(stream_)) == PA_STREAM_CREATING)
                if (!server_.WaitLocked())
                    break;
            ready = state == PA_STREAM_READY;
            answered = state != PA_STREAM_CREATING;
        }
        if (ready) {
            const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_);
            format_ = TStreamFormat{sink.rate, sink.channels, int(got->minreq / frameBytes), 0};
            // Queued frames may be replaced until they are heard, less a
            // margin: the server has the sink render them again. PipeWire's
            // PulseAudio server keeps a frame as written once it has it.
            if (!rawReports_) {
                const auto margin = std::int64_t(sink.rate) * kRewriteMargin.count() / 1000;
                format_.replaceableFrames = Queue().ReplaceableFrames(margin);
            }
        }
    }
    if (!ready)
        whyNot = answered ? pa_strerror(pa_context_errno(server_.Context())) : ServerSilentReason;
    pa_threaded_mainloop_unlock(server_.Loop());
    return ready ? std::optional<TStreamFormat>(format_) : std::nullopt;
}

void TPulseAudioBackend::Start(TAudioRenderer& renderer)
{
    if (!stream_)
        return;
    pa_threaded_mainloop_lock(server_.Loop());
    renderer_ = &renderer;
    written_ = 0;
    reportAsked_ = false;
    catchingUp_ = false;
    move_ = TMoveCheck{};
    pendingShift_ = 0;
    lag_ = 0;
    shiftedAt_ = 0;
    awaitingShifted_ = false;
    lastWriteNs_ = 0;
    reports_.Restart(rawReports_);
    pace_.Restart();
    nsPerFrame_ = 1e9 / format_.rate;
    line_ = TStreamTiming{};
    timing_.Publish(line_);
    // The server asked for the first frames while the stream was corked.
    const size_t writable = pa_stream_writable_size(stream_);
    if (writable != size_t(-1) && writable > 0)
        Write(writable);
    // Until the server first reports our stream playing: as if it plays from
    // now on. A sink may take its time to start it (a null sink that had
    // rendered ahead in long blocks: up to 2 s); cues are counted in frames,
    // so when the reports show where the stream really is, the cues stay on
    // the frames they were counted to and only the timers follow the line.
    line_.valid = true;
    line_.provisional = true;
    line_.frame = std::llround(Queue().StartFrame());
    line_.timeNs = Ns(TMonoClock::now());
    line_.nsPerFrame = nsPerFrame_;
    latencyNs_.store(std::llround(AheadFrames() * nsPerFrame_), std::memory_order_relaxed);
    PublishTiming();
    pa_operation* uncork = pa_stream_cork(stream_, 0, nullptr, nullptr);
    if (uncork)
        pa_operation_unref(uncork);
    pa_threaded_mainloop_unlock(server_.Loop());
}

void TPulseAudioBackend::Close()
{
    if (!stream_)
        return;
    pa_threaded_mainloop_lock(server_.Loop());
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_set_started_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    renderer_ = nullptr;
    pa_threaded_mainloop_unlock(server_.Loop());
    timing_.Publish(TStreamTiming{});
}

void TPulseAudioBackend::OnWrite(pa_stream*, size_t bytes, void* self)
{
    static_cast<TPulseAudioBackend*>(self)->Write(bytes);
}

// Renders straight into the server's memory, as much as it asked for.
void TPulseAudioBackend::Write(size_t bytes)
{
    if (!renderer_)
        return;  // corked, not yet started: Start writes what was asked for
    bytes = PutMoveRight(bytes);
    // The frames about to be rendered are asked for from now on: a cue
    // placed meanwhile goes past them, not on a frame being rendered (a
    // sink that starts a new stream may ask for a whole queue at once).
    if (line_.valid) {
        line_.nextFrame = written_ + std::int64_t(bytes / frameBytes_);
        timing_.Publish(line_);
    }
    const std::int64_t now = Ns(TMonoClock::now());
    const bool caughtUp =
        catchingUp_ && (now - lastWriteNs_ >= kCaughtUpGapNs || now - catchingUpSinceNs_ >= kLongestCatchUpNs);
    lastWriteNs_ = now;
    if (!RenderAndWrite(written_, bytes, PA_SEEK_RELATIVE))
        return;
    PublishTiming();
    // PipeWire's PulseAudio server does not catch up: held up, it plays its
    // queue late, which its reports show (TPulseReports gives it up).
    if (!rawReports_ && !catchingUp_ && !reportAsked_ && TakenFasterThanPlayed()) {
        catchingUp_ = true;
        catchingUpSinceNs_ = now;
    } else if (caughtUp) {
        // Its reports during the burst placed the stream anywhere, and its
        // pace over the stall means nothing: both start afresh, the last
        // pace serving until then.
        catchingUp_ = false;
        reports_.Restart(rawReports_);
        pace_.Restart();
        AskForReport(true);
    }
    AskForReport();
}

// Writes the silence a move calls for before our next frame, or leaves out
// the frames it calls for (rendered and dropped, so every cue keeps its
// frame); returns what the server still asks for.
size_t TPulseAudioBackend::PutMoveRight(size_t bytes)
{
    if (pendingShift_ == 0)
        return bytes;
    const int channels = format_.channels;
    while (pendingShift_ < 0) {
        const int n = int(std::min<std::int64_t>(-pendingShift_, kConvertFrames));
        renderer_->Render(converting_.data(), n, channels, written_);
        written_ += n;
        lag_ -= n;
        pendingShift_ += n;
    }
    while (pendingShift_ > 0 && bytes >= frameBytes_) {
        void* data = nullptr;
        size_t size = std::min(bytes, size_t(pendingShift_) * frameBytes_);
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data)
            break;
        size -= size % frameBytes_;
        if (size == 0) {
            pa_stream_cancel_write(stream_);
            break;
        }
        std::fill_n(static_cast<char*>(data), size, 0);
        if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        const auto frames = std::int64_t(size / frameBytes_);
        lag_ += frames;
        pendingShift_ -= frames;
        bytes -= size;
    }
    if (pendingShift_ == 0) {
        shiftedAt_ = written_ + lag_;
        awaitingShifted_ = true;
    }
    return bytes;
}

// The server took more of our frames than the line lets it have played (a
// held-up sink catching up, rendering the time it missed in a burst).
bool TPulseAudioBackend::TakenFasterThanPlayed() const
{
    if (!line_.valid || line_.provisional || nsPerFrame_ <= 0)
        return false;
    const double heard = TPulseQueue::HeardAt(heard_, 0, heardAtNs_, Ns(TMonoClock::now()), nsPerFrame_);
    return Queue().TakenFasterThanPlayed(heard, written_);
}

// Renders `bytes` of our frames from `frame` on straight into the server's
// memory and writes them after what was written last (PA_SEEK_RELATIVE), or
// over what was written before at their own index (PA_SEEK_ABSOLUTE).
// Moves `frame` past what was written; false when the server refused.
bool TPulseAudioBackend::RenderAndWrite(std::int64_t& frame, size_t bytes, pa_seek_mode_t seek)
{
    const size_t frameBytes = frameBytes_;
    while (bytes >= frameBytes) {
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data)
            return false;
        size -= size % frameBytes;
        if (size == 0) {
            pa_stream_cancel_write(stream_);
            return false;
        }
        const int frames = int(size / frameBytes);
        Render(data, frames, frame, seek == PA_SEEK_ABSOLUTE);
        const std::int64_t offset = seek == PA_SEEK_ABSOLUTE ? frame * std::int64_t(frameBytes) : 0;
        if (pa_stream_write(stream_, data, size, nullptr, offset, seek) < 0)
            return false;
        frame += frames;
        bytes -= size;
    }
    return true;
}

// Has the mixer render `frames` from `frame` on into the server's memory at
// `data`, as the stream's samples are.
void TPulseAudioBackend::Render(void* data, int frames, std::int64_t frame, bool again)
{
    const int channels = format_.channels;
    if (!sixteenBit_) {
        if (again)
            renderer_->RenderAgain(static_cast<float*>(data), frames, channels, frame);
        else
            renderer_->Render(static_cast<float*>(data), frames, channels, frame);
        return;
    }
    auto* to = static_cast<std::int16_t*>(data);
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, kConvertFrames);
        if (again)
            renderer_->RenderAgain(converting_.data(), n, channels, frame + done);
        else
            renderer_->Render(converting_.data(), n, channels, frame + done);
        ToSixteenBit(converting_.data(), to + std::ptrdiff_t(done) * channels, std::size_t(n) * std::size_t(channels));
        done += n;
    }
}

// The server keeps what we wrote in its queue until the sink takes it, and
// lets it be replaced until then: a write to an earlier index overwrites.
void TPulseAudioBackend::PlaceInWritten(const TPlaceCues& place)
{
    if (!stream_) {
        place(std::nullopt);
        return;
    }
    pa_threaded_mainloop_lock(server_.Loop());
    const std::optional<std::int64_t> first = FirstReplaceable();
    const std::optional<std::int64_t> from = place(first);
    if (first && from && *from >= *first && *from < written_)
        WriteAgain(*from);
    pa_threaded_mainloop_unlock(server_.Loop());
}

// The first written frame that will not have been heard before a write made
// now has the sink render it again: the frame heard now, projected from the
// reports, and the margin for the rewind. PipeWire's PulseAudio server
// keeps a frame as written once it has it.
std::optional<std::int64_t> TPulseAudioBackend::FirstReplaceable() const
{
    if (!renderer_ || rawReports_ || line_.provisional || nsPerFrame_ <= 0)
        return std::nullopt;
    const double heard = TPulseQueue::HeardAt(heard_, 0, heardAtNs_, Ns(TMonoClock::now()), nsPerFrame_);
    const double margin = double(format_.rate) * double(kRewriteMargin.count()) / 1000.0;
    return TPulseQueue::FirstReplaceable(heard, margin, written_);
}

// Renders our frames from `from` up to those written so far again, and
// writes them over the old ones at their own place in the server's queue.
// On the caller's thread: the loop's lock keeps the loop thread, which
// renders otherwise, out meanwhile.
void TPulseAudioBackend::WriteAgain(std::int64_t from)
{
    std::int64_t frame = from;
    RenderAndWrite(frame, size_t(written_ - from) * frameBytes_, PA_SEEK_ABSOLUTE);
}

// libpulse's automatic timing updates ask the server for a report after
// every write, a second wake-up each time for both; one a second is plenty
// for a line good to a tenth of a millisecond and a pace measured over
// seconds. Until the first report of the stream playing, and from
// PipeWire's PulseAudio server (whose reports are coarse), after every write;
// and at once when a server that took our frames in a burst plays at its
// pace again.
void TPulseAudioBackend::AskForReport(bool atOnce)
{
    const std::int64_t now = Ns(TMonoClock::now());
    if (reportAsked_ || (!atOnce && !rawReports_ && !line_.provisional && now - lastAskNs_ < kReportIntervalNs))
        return;
    pa_operation* operation = pa_stream_update_timing_info(
        stream_, [](pa_stream*, int, void* self) { static_cast<TPulseAudioBackend*>(self)->reportAsked_ = false; },
        this);
    if (!operation)
        return;
    pa_operation_unref(operation);
    reportAsked_ = true;
    lastAskNs_ = now;
}

// Where the frames fall, from the server's reports: PulseAudio's say how far
// the server had read our stream when it made them, less what the sink still
// held then. PipeWire's PulseAudio server reports the read position a whole
// graph cycle at a time and no sink latency: there only the least delayed
// of the many recent reports dates the stream to the millisecond.
void TPulseAudioBackend::OnLatencyUpdate(pa_stream*, void* self)
{
    auto* b = static_cast<TPulseAudioBackend*>(self);
    b->TakeReport();
    b->PublishTiming();
}

// The stream now plays on another device (it followed the default output,
// or the user moved it), with its own clock and latency: its pace is
// measured afresh, the last one serving until then, and its reports are
// weighed afresh.
void TPulseAudioBackend::OnMoved(pa_stream*, void* self)
{
    auto* b = static_cast<TPulseAudioBackend*>(self);
    b->pace_.Restart();
    b->reports_.Restart(b->rawReports_);
    // PipeWire's PulseAudio server may have dropped frames on the way: the
    // line until now is kept while its reports show how many.
    if (b->rawReports_ && b->line_.valid && !b->line_.provisional && b->pendingShift_ == 0)
        b->move_ = TMoveCheck{true, b->heard_, b->heardAtNs_, b->nsPerFrame_, Ns(TMonoClock::now())};
}

// The sink has begun to play our stream (a sink that had rendered ahead
// starts a new stream late): where it plays is worth knowing at once, not
// only with the next request.
void TPulseAudioBackend::OnStarted(pa_stream* stream, void* self)
{
    auto* b = static_cast<TPulseAudioBackend*>(self);
    if (!b->line_.provisional)
        return;
    pa_operation* operation = pa_stream_update_timing_info(stream, nullptr, nullptr);
    if (operation)
        pa_operation_unref(operation);
}

// The report as it stands, not libpulse's interpolation of it (which takes
// seconds to settle on a new stream): the frame heard when the server made
// it, our stream's read position less what the sink still held, at the
// server's own timestamp.
void TPulseAudioBackend::TakeReport()
{
    if (!renderer_)
        return;
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    if (!info || !info->playing || info->read_index_corrupt)
        return;
    const double rate = format_.rate;
    const double frameBytes = double(frameBytes_);
    TPulseReport report;
    report.arrivalNs = Ns(TMonoClock::now());
    report.ageNs = WallNs() - TimevalNs(info->timestamp);
    const double read = double(info->read_index) / frameBytes;
    // Up to a move's correction the server's frames run on the old count,
    // heard early; from it on, on ours again, and dated afresh.
    if (pendingShift_ != 0 || (awaitingShifted_ && read < double(shiftedAt_)))
        return;
    if (awaitingShifted_) {
        awaitingShifted_ = false;
        reports_.Restart(rawReports_);
    }
    report.heardFrame = read - double(lag_) - (rawReports_ ? 0.0 : double(info->sink_usec) * rate / 1e6);
    if (catchingUp_)
        return;
    const TPulseReports::TTaken taken = reports_.Take(report, nsPerFrame_);
    if (taken.verdict == TPulseReports::TVerdict::Ignored)
        return;
    if (taken.verdict == TPulseReports::TVerdict::FellBehind) {
        // Given up: a new stream puts the beat back where the timers kept it.
        MarkFellBehind();
        renderer_ = nullptr;
        return;
    }
    if (move_.active && !SettleMove(taken.heardFrame, taken.ns))
        return;
    if (taken.paceRestarts)
        pace_.Restart();
    if (const std::optional<double> pace = pace_.Sight(taken.ns, taken.heardFrame, 1e9 / rate))
        nsPerFrame_ = *pace;
    heard_ = taken.heardFrame;
    heardAtNs_ = taken.ns;
    const double ahead = AheadFrames();
    latencyNs_.store(std::llround(ahead * nsPerFrame_), std::memory_order_relaxed);
    line_.valid = true;
    line_.provisional = false;
    line_.frame = std::llround(heard_ + ahead);
    line_.timeNs = heardAtNs_;
    line_.nsPerFrame = nsPerFrame_;
}

// While a move is looked at: false until its reports have settled, or when
// they show frames to put right (the line before the move kept meanwhile).
bool TPulseAudioBackend::SettleMove(double heardFrame, std::int64_t ns)
{
    if (ns - move_.movedAtNs < kMoveSettleNs)
        return false;
    move_.active = false;
    const double noise = double(format_.rate) * double(kMoveNoise.count()) / 1000.0;
    pendingShift_ = TPulseQueue::FramesToPutRight(move_.heard, move_.heardAtNs, move_.nsPerFrame, heardFrame, ns, noise);
    return pendingShift_ == 0;
}

// The open stream's queue as the server set it up (TPulseQueue).
TPulseQueue TPulseAudioBackend::Queue() const
{
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream_);
    return TPulseQueue{double(attr->tlength), double(attr->minreq), double(frameBytes_),
                       rawReports_};
}

void TPulseAudioBackend::PublishTiming()
{
    if (!line_.valid)
        return;
    line_.nextFrame = written_;
    timing_.Publish(line_);
}

} // namespace

std::unique_ptr<TAudioBackend> CreatePulseAudioBackend()
{
    return CreateServerAudioBackend<TPulseAudioBackend>();
}
