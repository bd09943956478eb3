// pw_monitor_record SINK SECONDS RAW LOG [--wait]
//
// Records what a PipeWire sink plays (its monitor), natively, as mono s16 at
// 48 kHz into RAW, and writes LOG as picture_sound_record.py does ("frames
// monotonic-ns latency-us" lines after a "# connected NS" line, and a
// "# gap NS FRAMES" line where the graph skipped cycles and the recording
// was filled with silence from NS on). Each buffer
// is dated by the graph cycle that carried it (pw_stream_get_time_n: when the
// cycle began on the monotonic clock), and placed in RAW by that date, so
// RAW is one timeline even where the graph skipped or changed its driver:
// frame n of it was played at (first cycle) + n / 48000 s. Unlike a record
// stream through PipeWire's PulseAudio server, whose reports come a whole
// graph cycle at a time, this dating does not depend on the cycle's length.
//
// With --wait, a daemon that does not answer yet is tried every 10 ms for
// up to 30 s. Recording ends after SECONDS or when the daemon goes away.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

constexpr int kRate = 48000;

std::int64_t MonoNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct TRecorder {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    FILE* raw = nullptr;
    FILE* log = nullptr;
    bool started = false;
    std::int64_t firstNs = 0;   // the first cycle's start: frame 0 of RAW
    std::int64_t written = 0;   // frames in RAW
    std::vector<std::int16_t> silence = std::vector<std::int16_t>(kRate);
};

void OnProcess(void* data)
{
    auto* r = static_cast<TRecorder*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(r->stream);
    if (!b)
        return;
    spa_data& d = b->buffer->datas[0];
    pw_time time{};
    if (d.data && d.chunk && pw_stream_get_time_n(r->stream, &time, sizeof time) == 0 && time.now > 0) {
        const auto* samples = static_cast<const std::int16_t*>(SPA_PTROFF(d.data, d.chunk->offset, void));
        const std::int64_t frames = std::int64_t(d.chunk->size) / std::int64_t(sizeof(std::int16_t));
        if (!r->started) {
            r->started = true;
            r->firstNs = time.now;
        }
        // Where this cycle falls on RAW's timeline; a gap (a skipped cycle,
        // another driver's start) is filled with silence, an overlap cut.
        std::int64_t at = std::llround(double(time.now - r->firstNs) * kRate / 1e9);
        std::int64_t skip = 0;
        if (at < r->written)
            skip = std::min(frames, r->written - at);
        // A gap longer than the rounding of the cycle's date is noted, so a
        // tick missing there can be told from one the program did not play.
        if (r->started && at > r->written + 2)
            std::fprintf(r->log, "# gap %lld %lld\n", (long long)(r->firstNs + std::llround(double(r->written) * 1e9 / kRate)),
                         (long long)(at - r->written));
        while (at > r->written) {
            const std::int64_t n = std::min<std::int64_t>(at - r->written, kRate);
            std::fwrite(r->silence.data(), sizeof(std::int16_t), std::size_t(n), r->raw);
            r->written += n;
        }
        std::fwrite(samples + skip, sizeof(std::int16_t), std::size_t(frames - skip), r->raw);
        r->written += frames - skip;
        // Frame `written` of RAW is played at firstNs + written / rate.
        const std::int64_t endNs = r->firstNs + std::llround(double(r->written) * 1e9 / kRate);
        std::fprintf(r->log, "%lld %lld 0\n", (long long)r->written, (long long)endNs);
    }
    pw_stream_queue_buffer(r->stream, b);
}

void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        pw_main_loop_quit(static_cast<TRecorder*>(data)->loop);
}

void OnCoreError(void* data, std::uint32_t id, int, int, const char*)
{
    if (id == PW_ID_CORE)
        pw_main_loop_quit(static_cast<TRecorder*>(data)->loop);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: pw_monitor_record SINK SECONDS RAW LOG [--wait]\n");
        return 2;
    }
    const char* sink = argv[1];
    const double seconds = std::atof(argv[2]);
    const bool wait = argc > 5 && std::strcmp(argv[5], "--wait") == 0;
    pw_init(&argc, &argv);

    TRecorder r;
    r.loop = pw_main_loop_new(nullptr);
    pw_context* context = pw_context_new(pw_main_loop_get_loop(r.loop), nullptr, 0);
    pw_core* core = nullptr;
    const std::int64_t giveUp = MonoNs() + (wait ? 30'000'000'000 : 0);
    while (!(core = pw_context_connect(context, nullptr, 0)) && MonoNs() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!core) {
        std::fprintf(stderr, "cannot reach PipeWire\n");
        return 1;
    }
    const std::int64_t connected = MonoNs();
    spa_hook coreListener{};
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = OnCoreError;
        return e;
    }();
    pw_core_add_listener(core, &coreListener, &coreEvents, &r);

    r.raw = std::fopen(argv[3], "wb");
    r.log = std::fopen(argv[4], "w");
    if (!r.raw || !r.log) {
        std::fprintf(stderr, "cannot write %s or %s\n", argv[3], argv[4]);
        return 1;
    }
    std::fprintf(r.log, "# connected %lld\n", (long long)connected);

    // Not moved: the session manager takes a stream aimed at the default
    // sink along when the default changes, and a recorder must stay on the
    // sink it names.
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Production", PW_KEY_STREAM_CAPTURE_SINK, "true",
                                             PW_KEY_TARGET_OBJECT, sink, PW_KEY_NODE_DONT_RECONNECT, "true",
                                             nullptr);
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = OnStateChanged;
        e.process = OnProcess;
        return e;
    }();
    spa_hook streamListener{};
    r.stream = pw_stream_new(core, "monitor-record", props);
    pw_stream_add_listener(r.stream, &streamListener, &streamEvents, &r);
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_S16_LE;
    info.rate = kRate;
    info.channels = 1;
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    if (pw_stream_connect(r.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                          PW_STREAM_FLAG_RT_PROCESS),
                          params, 1) < 0) {
        std::fprintf(stderr, "cannot record %s\n", sink);
        return 1;
    }
    spa_source* timer = pw_loop_add_timer(
        pw_main_loop_get_loop(r.loop), [](void* data, std::uint64_t) { pw_main_loop_quit(static_cast<pw_main_loop*>(data)); },
        r.loop);
    timespec end{time_t(seconds), long((seconds - std::floor(seconds)) * 1e9)};
    pw_loop_update_timer(pw_main_loop_get_loop(r.loop), timer, &end, nullptr, false);
    pw_main_loop_run(r.loop);

    pw_stream_destroy(r.stream);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(r.loop);
    std::fclose(r.raw);
    std::fclose(r.log);
    pw_deinit();
    return 0;
}
