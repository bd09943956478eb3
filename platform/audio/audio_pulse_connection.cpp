/*
 * Turns libpulse's asynchronous replies into blocking calls. A caller holding the loop's lock sets
 * one shared deadline with StartWaiting, then hands a request to Await. The reply's callback runs
 * on the loop thread, stores its result and signals the loop, which wakes the caller in WaitLocked
 * to check again. Connect leaves whatever it made in place when it fails, and Disconnect, also run
 * by the destructor, releases it.
 */
#include "platform/audio/audio_pulse_connection.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/audio/audio_stream_names.h"

namespace {

constexpr pa_usec_t kAnswerUsec = std::chrono::microseconds(kServerAnswerTime).count();

void SignalLoop(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

} // namespace

TServerAnswer TPulseConnection::Connect(pa_context_notify_cb_t onState, void* userdata)
{
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return TServerAnswer::Absent;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kStreamName);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, kApplicationId);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, kIconName);
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), kStreamName, props);
    pa_proplist_free(props);
    if (!context_)
        return TServerAnswer::Absent;
    // Set before connecting, so that no change of state goes by unsignalled.
    pa_context_set_state_callback(context_, onState, userdata);
    // Never start a server of our own: only one that already runs counts.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0)
        return TServerAnswer::Absent;
    // The loop thread is running by now, so the context may be touched only under the lock.
    pa_threaded_mainloop_lock(loop_);
    StartWaiting();
    pa_context_state_t state;
    // A wake-up does not say what happened, so the state is read again each time. A timeout leaves
    // it at a good but unfinished value.
    while ((state = pa_context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
        if (!WaitLocked())
            break;
    if (state == PA_CONTEXT_READY) {
        // Shares the deadline set above. If no answer comes, the connection still counts as
        // Answered and throughPipeWire_ keeps its value.
        Await(pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* self) {
                auto* c = static_cast<TPulseConnection*>(self);
                c->throughPipeWire_ = info && info->server_name && std::strstr(info->server_name, "PipeWire");
                SignalLoop(c->loop_);
            },
            this));
    }
    pa_threaded_mainloop_unlock(loop_);
    if (state == PA_CONTEXT_READY)
        return TServerAnswer::Answered;
    // Still connecting at the deadline means Silent; failed or terminated means Absent.
    return PA_CONTEXT_IS_GOOD(state) ? TServerAnswer::Silent : TServerAnswer::Absent;
}

void TPulseConnection::Disconnect()
{
    // Joins the loop thread, so the lock must not be held here. With that thread gone, the rest
    // needs no lock.
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_) {
        // Cleared first, or disconnecting would call back into the owner with the terminated
        // state.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_) {
        // Freed after the context, which works through this loop's API.
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

bool TPulseConnection::Ready() const
{
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool TPulseConnection::StillReady()
{
    if (!loop_)
        return false;
    pa_threaded_mainloop_lock(loop_);
    const bool ready = Ready();
    pa_threaded_mainloop_unlock(loop_);
    return ready;
}

void TPulseConnection::StartWaiting() { deadline_ = pa_rtclock_now() + kAnswerUsec; }

bool TPulseConnection::WaitLocked()
{
    if (pa_rtclock_now() >= deadline_)
        return false;
    // A wake-up at the deadline, in case nothing else comes.
    pa_time_event* wake = pa_context_rttime_new(
        context_, deadline_,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* loop) {
            SignalLoop(static_cast<pa_threaded_mainloop*>(loop));
        },
        loop_);
    // Gives up the lock while asleep, which lets the callbacks run, and holds it again on return.
    pa_threaded_mainloop_wait(loop_);
    if (wake)
        pa_threaded_mainloop_get_api(loop_)->time_free(wake);
    // Checked anew because a signal and the deadline's own timer wake the wait alike.
    return pa_rtclock_now() < deadline_;
}

void TPulseConnection::Await(pa_operation* operation)
{
    if (!operation)
        return;
    // Ready() ends the wait early when the connection drops, since the answer can then no longer
    // come.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && Ready())
        if (!WaitLocked())
            break;
    // Given up on: its answer, should it still come, goes nowhere.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
}

TPulseConnection::TDefaultSink TPulseConnection::DefaultSink()
{
    // Lives on this stack frame while the loop thread writes to it. That holds because Await
    // cancels an unanswered operation before returning.
    struct TQuery {
        TPulseConnection* self;
        std::string name;
        TDefaultSink sink;
    } query{this, {}, {}};
    Await(pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* q) {
            auto* query = static_cast<TQuery*>(q);
            if (info && info->default_sink_name)
                query->name = info->default_sink_name;
            SignalLoop(query->self->loop_);
        },
        &query));
    // No name, whether from a timeout or no default sink, gives the struct's usual values.
    if (query.name.empty())
        return query.sink;
    Await(pa_context_get_sink_info_by_name(
        context_, query.name.c_str(),
        [](pa_context*, const pa_sink_info* info, int, void* q) {
            auto* query = static_cast<TQuery*>(q);
            // The list ends with one more call whose info is null, which must not disturb what was
            // stored.
            if (info) {
                if (UsableRate(int(info->sample_spec.rate)))
                    query->sink.rate = int(info->sample_spec.rate);
                // A 6-channel sink gives 2, a mono one 1.
                if (info->sample_spec.channels >= 1)
                    query->sink.channels = std::min(int(info->sample_spec.channels), 2);
                query->sink.sixteenBit = info->sample_spec.format == PA_SAMPLE_S16NE;
            }
            SignalLoop(query->self->loop_);
        },
        &query));
    return query.sink;
}
