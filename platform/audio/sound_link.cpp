#include "platform/audio/sound_link.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// What was thrown, in a few words; never throws itself.
std::string WhatWasThrown(std::exception_ptr thrown) noexcept
{
    try {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "an unknown failure";
        }
    } catch (...) {
        return {};  // no memory for the words
    }
}

enum class TCommandKind {
    Open,
    CloseStream,  // the running stream, handed over with its mixer
    End,          // the last: closes what is open and lets the backend go
};

struct TCommand {
    TCommandKind kind;
    std::unique_ptr<TCueMixer> mixer;  // CloseStream, End: the stream's
    bool afterLoss = false;            // Open
};

} // namespace

// The link's side and its thread's, shared so that a thread left waiting on
// a server outlives the link safely.
struct TLinkShared {
    std::shared_ptr<TAudioBackend> backend;  // let go on the thread at End
    std::shared_ptr<TCueReader> reader;

    std::mutex mutex;
    std::condition_variable wake;   // a command was queued
    std::condition_variable ended;  // the thread has done End
    std::deque<TCommand> commands;
    // While the link waits for answers: where they are queued.
    QObject* receiver = nullptr;
    TSoundLink* link = nullptr;
    std::optional<TOpenedStream> opened;  // handed over, not yet taken
    std::string closeFailure;             // not yet said
    bool finished = false;
    std::thread thread;

    // Under `mutex`: the GUI thread takes what was handed over, unless the
    // link is ending.
    void TellLink()
    {
        if (!receiver)
            return;
        TSoundLink* const to = link;
        QMetaObject::invokeMethod(receiver, [to] { to->TakeOpened(); }, Qt::QueuedConnection);
    }

    void Queue(TCommand command)
    {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        wake.notify_one();
    }
};

namespace {

// Closes the stream; what it throws is kept for the GUI thread to say.
void CloseStream(TLinkShared& shared, std::unique_ptr<TCueMixer> mixer) noexcept
{
    std::string failure;
    try {
        shared.backend->Close();  // the audio thread has stopped when it returns
    } catch (...) {
        failure = WhatWasThrown(std::current_exception());
        if (failure.empty())
            failure = "?";
    }
    mixer.reset();
    if (failure.empty())
        return;
    std::lock_guard lock(shared.mutex);
    shared.closeFailure = failure;
    shared.TellLink();
}

} // namespace

TOpenedStream OpenStream(TAudioBackend& backend, TCueReader& reader) noexcept
{
    TOpenedStream opened;
    try {
        opened.format = backend.Open();
        if (!opened.format)
            return opened;
        const int rate = opened.format->rate;
        // The files just asked for are read in a few milliseconds; a slow disk
        // holds up the stream no longer than this, its first cues the default tone.
        reader.AwaitLooks(std::chrono::milliseconds(100));
        reader.Prepare(rate);
        opened.defaultTone = MakeDefaultTone(rate);
        // The frames a rewrite may reach: those that stay replaceable, and, just
        // before the server asks again, a request's more (its queue is that much
        // longer then); the mixer keeps its cues that far back.
        const int replaceable = opened.format->replaceableFrames;
        opened.mixer =
            std::make_unique<TCueMixer>(rate, replaceable > 0 ? replaceable + opened.format->bufferFrames : 0);
        backend.Start(*opened.mixer);
        return opened;
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        try {
            backend.Close();
        } catch (...) {
            // Closed as far as it goes; the next Open closes it again.
        }
        opened = TOpenedStream{};
        opened.failure = WhatWasThrown(thrown);
        if (opened.failure.empty())
            opened.failure = "?";
        return opened;
    }
}

namespace {

// The link's thread: one command at a time, in the order queued, until End.
void RunLink(std::shared_ptr<TLinkShared> shared) noexcept
{
    for (;;) {
        TCommand command;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return !shared->commands.empty(); });
            command = std::move(shared->commands.front());
            shared->commands.pop_front();
        }
        switch (command.kind) {
        case TCommandKind::Open: {
            TOpenedStream opened = OpenStream(*shared->backend, *shared->reader);
            opened.afterLoss = command.afterLoss;
            std::lock_guard lock(shared->mutex);
            shared->opened = std::move(opened);
            // Unless the link is ending: End, queued next, then closes the stream.
            shared->TellLink();
            break;
        }
        case TCommandKind::CloseStream:
            CloseStream(*shared, std::move(command.mixer));
            break;
        case TCommandKind::End: {
            std::unique_ptr<TCueMixer> mixer = std::move(command.mixer);
            {
                std::lock_guard lock(shared->mutex);
                if (shared->opened && shared->opened->mixer)
                    mixer = std::move(shared->opened->mixer);
                shared->opened.reset();
            }
            if (mixer) {
                try {
                    shared->backend->Close();
                } catch (...) {
                    // Nobody left to tell; the process is ending its sound.
                }
            }
            mixer.reset();
            try {
                shared->backend.reset();  // its end, here rather than on the window's thread
            } catch (...) {
                // As above.
            }
            std::lock_guard lock(shared->mutex);
            shared->finished = true;
            shared->ended.notify_all();
            return;
        }
        }
    }
}

} // namespace

TSoundLink::TSoundLink(std::unique_ptr<TAudioBackend> backend, std::shared_ptr<TCueReader> reader,
                       THandlers handlers)
    : backend_(backend.get()),
      reader_(std::move(reader)),
      handlers_(std::move(handlers)),
      shared_(std::make_shared<TLinkShared>())
{
    shared_->backend = std::move(backend);
    shared_->reader = reader_;
    shared_->receiver = &receiver_;
    shared_->link = this;
}

TSoundLink::~TSoundLink()
{
    if (State() != TLinkState::Closing)
        Close(TMonoClock::now());
}

// Started by the first opening: a service that never sounds has none.
void TSoundLink::StartThread()
{
    if (!shared_->thread.joinable())
        shared_->thread = std::thread(RunLink, shared_);
}

void TSoundLink::Open()
{
    const bool afterLoss = State() == TLinkState::Lost;
    if (!state_.Apply(TLinkEvent::OpenRequested))
        return;
    try {
        StartThread();
    } catch (const std::system_error& e) {
        // No thread to be had (the system is out of them): an opening that failed.
        TOpenedStream failed;
        failed.failure = e.what();
        failed.afterLoss = afterLoss;
        state_.Apply(TLinkEvent::OpenFailed);
        handlers_.opened(failed);
        return;
    }
    shared_->Queue(TCommand{TCommandKind::Open, nullptr, afterLoss});
}

void TSoundLink::Stop(TLinkEvent why)
{
    if (!state_.Apply(why))
        return;
    shared_->Queue(TCommand{TCommandKind::CloseStream, std::move(mixer_)});
}

// On the GUI thread, queued by the link's thread: an opening's result, or a
// close's failure.
void TSoundLink::TakeOpened()
{
    std::optional<TOpenedStream> opened;
    std::string closeFailure;
    {
        std::lock_guard lock(shared_->mutex);
        opened.swap(shared_->opened);
        closeFailure.swap(shared_->closeFailure);
    }
    if (!closeFailure.empty() && handlers_.closeFailed)
        handlers_.closeFailed(closeFailure);
    if (!opened)
        return;
    if (!IsOpening()) {
        if (opened->mixer)  // not asked for (never so): closed as it came
            shared_->Queue(TCommand{TCommandKind::CloseStream, std::move(opened->mixer)});
        return;
    }
    if (opened->mixer) {
        mixer_ = std::move(opened->mixer);
        state_.Apply(TLinkEvent::Opened);
    } else {
        state_.Apply(TLinkEvent::OpenFailed);
    }
    handlers_.opened(*opened);
}

void TSoundLink::Close(TMonoTime deadline)
{
    if (!state_.Apply(TLinkEvent::Close))
        return;
    {
        // From here the thread reaches the link no more.
        std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
        shared_->link = nullptr;
    }
    try {
        StartThread();  // the backend's end, too, may wait on its server
    } catch (const std::system_error&) {
        return;  // no thread to be had: nothing was opened, and the backend ends here
    }
    shared_->Queue(TCommand{TCommandKind::End, std::move(mixer_)});
    bool finished = false;
    {
        std::unique_lock lock(shared_->mutex);
        finished = shared_->ended.wait_until(lock, deadline, [this] { return shared_->finished; });
    }
    if (finished) {
        shared_->thread.join();
        return;
    }
    // Still in the backend's call into its server's library: left to end on
    // its own. That call cannot be cut short from here without racing the
    // library's own end of it (libpulse's and PipeWire's waits give up after
    // kServerAnswerTime, SDL's close waits for its driver's thread), and
    // joining would hold the window's end up that long. Nothing it touches
    // is freed under it: it owns the backend, the cue reader and its queue
    // (TLinkShared) and the stream's mixer (in its command), and reaches the
    // link only through `receiver`, cleared above under the mutex. What it
    // still does to process-wide state (SDL's subsystem let go) comes later
    // than the end's return; the program makes one service, and ends.
    shared_->thread.detach();
}
