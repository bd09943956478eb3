#include "platform/audio/audio_backend_choice.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/base/messages.h"

namespace {

// SDL's names for the sound servers: naming them asks for a sound server,
// which we speak to ourselves; any other driver is SDL's alone.
bool NamesASoundServer(std::string_view driver)
{
    return driver.empty() || driver == "pulseaudio" || driver == "pulse" || driver == "pipewire";
}

// The first sound server that answers, or nothing.
TChosenAudioBackend FindServer(const TAudioBackendProbes& probes)
{
    if (auto backend = probes.pipeWire())
        return {TAudioSystem::PipeWire, std::move(backend)};
    if (auto backend = probes.pulseAudio())
        return {TAudioSystem::PulseAudio, std::move(backend)};
    return {TAudioSystem::Sdl, nullptr};
}

// The sound server that answers, looked for again at each opening until one
// does; SDL's audio meanwhile. The looking is quiet and goes with the
// openings, which come only while a cue waits, a few times a second at most.
// Each backend made is kept to the end, so that the GUI thread may read the
// active one while the sound link's thread moves on to another.
class TServerSeekingBackend final : public TAudioBackend {
public:
    explicit TServerSeekingBackend(TAudioBackendProbes probes) : probes_(std::move(probes)) {}

    bool Available() const override { return true; }
    std::optional<TStreamFormat> Open() override;
    void Start(TAudioRenderer& renderer) override
    {
        if (TAudioBackend* b = Active())
            b->Start(renderer);
    }
    void Close() override
    {
        if (TAudioBackend* b = Active())
            b->Close();
    }
    TStreamTiming Timing() const override
    {
        const TAudioBackend* b = Active();
        return b ? b->Timing() : TStreamTiming{};
    }
    std::chrono::nanoseconds OutputLatency() const override
    {
        const TAudioBackend* b = Active();
        return b ? b->OutputLatency() : std::chrono::nanoseconds(0);
    }
    bool Lost() const override
    {
        const TAudioBackend* b = Active();
        return b && b->Lost();
    }
    bool ServerGone() const override
    {
        const TAudioBackend* b = Active();
        return !b || b->ServerGone();
    }
    bool FellBehind() const override
    {
        const TAudioBackend* b = Active();
        return b && b->FellBehind();
    }
    void PlaceInWritten(const TPlaceCues& place) override
    {
        if (TAudioBackend* b = Active())
            b->PlaceInWritten(place);
        else
            place(std::nullopt);
    }

private:
    TAudioBackend* Active() const { return active_.load(std::memory_order_acquire); }

    TAudioBackendProbes probes_;
    std::unique_ptr<TAudioBackend> server_;    // once one has answered
    std::unique_ptr<TAudioBackend> fallback_;  // SDL's, once it was needed
    std::atomic<TAudioBackend*> active_{nullptr};
};

std::optional<TStreamFormat> TServerSeekingBackend::Open()
{
    if (!server_) {
        TChosenAudioBackend found = FindServer(probes_);
        if (found.backend) {
            if (fallback_) {
                fallback_->Close();
                std::fprintf(stderr, "tockwise: %s\n", PlayingThroughMessage(AudioSystemName(found.system)).c_str());
            }
            server_ = std::move(found.backend);
            active_.store(server_.get(), std::memory_order_release);
        }
    }
    if (server_)
        return server_->Open();
    if (!fallback_) {
        fallback_ = probes_.sdl();
        active_.store(fallback_.get(), std::memory_order_release);
    }
    return fallback_ && fallback_->Available() ? fallback_->Open() : std::nullopt;
}

} // namespace

const char* AudioSystemName(TAudioSystem system)
{
    switch (system) {
    case TAudioSystem::PipeWire:
        return "PipeWire";
    case TAudioSystem::PulseAudio:
        return "PulseAudio";
    case TAudioSystem::Sdl:
        break;
    }
    return "SDL";
}

TAudioBackendProbes RealAudioBackendProbes()
{
    return TAudioBackendProbes{&CreatePipeWireAudioBackend, &CreatePulseAudioBackend, &CreateSdlAudioBackend};
}

TChosenAudioBackend ChooseAudioBackend(const char* sdlDriver, const TAudioBackendProbes& probes)
{
    if (!sdlDriver || NamesASoundServer(sdlDriver)) {
        if (TChosenAudioBackend found = FindServer(probes); found.backend)
            return found;
    }
    return {TAudioSystem::Sdl, probes.sdl()};
}

std::unique_ptr<TAudioBackend> CreateSystemAudioBackend(const char* sdlDriver, TAudioBackendProbes probes)
{
    if (sdlDriver && !NamesASoundServer(sdlDriver))
        return probes.sdl();
    return std::make_unique<TServerSeekingBackend>(std::move(probes));
}

TChosenAudioBackend ChooseAudioBackend()
{
    return ChooseAudioBackend(std::getenv("SDL_AUDIODRIVER"), RealAudioBackendProbes());
}
