// The output stream through WASAPI, Windows' own audio: the default output
// in shared mode, event-driven, in the mix format the audio engine runs at
// (32-bit float), rendered on a thread of our own that runs under MMCSS
// ("Pro Audio"), so the system schedules it as audio.
//
// The stream's frames are the clock: IAudioClock says which frame the
// device plays and when (its QPC time), which dates our frames on the
// monotonic clock and measures the device's pace. A device that goes away
// (AUDCLNT_E_DEVICE_INVALIDATED) is a lost stream, as on Linux; a new
// default output (IMMNotificationClient) loses the stream too, so the next
// Open plays on the new default.
//
// The render thread neither allocates nor locks: it waits on the stream's
// event, asks how much room there is, and has the renderer fill it.
#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/audio/audio_backend_choice_windows.h"
#include "platform/audio/audio_server_backend.h"
#include "platform/base/messages.h"
#include "platform/timer/clock.h"

namespace {

// The shared-mode buffer asked for: room for the engine's 10 ms periods with
// time to spare for a busy machine (Wine's PulseAudio bridge asks in larger
// steps), well within kLongestBuffer. In 100 ns units.
constexpr REFERENCE_TIME kBufferDuration = 400'000;  // 40 ms
// The render thread waits this long for the stream's event before it takes
// the stream as gone (the engine stopped, a driver stuck).
constexpr DWORD kEventTimeoutMs = 2000;

template <class T>
void ReleaseInto(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

bool IsFloat32(const WAVEFORMATEX& format)
{
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return format.wBitsPerSample == 32;
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        return ext.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT && format.wBitsPerSample == 32;
    }
    return false;
}

std::string HrText(const char* what, HRESULT hr)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lx)", what, static_cast<unsigned long>(hr));
    return text;
}

class TWasapiAudioBackend;

// Tells the backend when the default output changes. Its calls come on a
// thread of the system's and must not block: it only marks the stream lost.
class TDefaultOutputWatch final : public IMMNotificationClient {
public:
    explicit TDefaultOutputWatch(std::atomic<bool>& changed) : changed_(changed) {}

    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
            *out = static_cast<IMMNotificationClient*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override
    {
        if (flow == eRender && role == eConsole)
            changed_.store(true, std::memory_order_release);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

private:
    ~TDefaultOutputWatch() = default;
    std::atomic<ULONG> refs_{1};
    std::atomic<bool>& changed_;
};

class TWasapiAudioBackend final : public TServerAudioBackend {
public:
    TWasapiAudioBackend() = default;
    ~TWasapiAudioBackend() override
    {
        Close();
        Disconnect();
    }

    void Start(TAudioRenderer& renderer) override;
    void Close() override;
    // Lets go of the connection: the next Open connects afresh on its own
    // thread.
    void LetGo() { Disconnect(); }

protected:
    TServerAnswer ConnectToServer() override;
    void Disconnect() override;
    bool StillConnected() override { return enumerator_ != nullptr && ::GetCurrentThreadId() == connectedOn_; }
    std::optional<TStreamFormat> OpenStream(std::string& whyNot) override;

private:
    void RenderLoop();
    // Fills the room the stream has; false when the device went away.
    bool Fill();
    void PublishTiming();

    IMMDeviceEnumerator* enumerator_ = nullptr;
    DWORD connectedOn_ = 0;  // the thread that connected
    TDefaultOutputWatch* watch_ = nullptr;
    std::atomic<bool> defaultChanged_{false};

    IAudioClient* client_ = nullptr;
    IAudioRenderClient* render_ = nullptr;
    IAudioClock* clock_ = nullptr;
    HANDLE ready_ = nullptr;  // the stream's event: room in its buffer
    HANDLE stop_ = nullptr;
    std::thread thread_;
    UINT32 bufferFrames_ = 0;
    UINT64 clockFrequency_ = 0;  // IAudioClock's position units a second
    std::int64_t qpcOffsetNs_ = 0;  // the monotonic clock less QPC, in ns

    // The render thread's while the stream runs.
    TAudioRenderer* renderer_ = nullptr;
    std::int64_t frame_ = 0;  // the next frame to write
    double nsPerFrame_ = 0;
    TPaceBaseline pace_;
};

TServerAnswer TWasapiAudioBackend::ConnectToServer()
{
    // The calling thread joins the multithreaded apartment (a thread that is
    // in a single-threaded one already still reaches these objects).
    (void)::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&enumerator_)))) {
        enumerator_ = nullptr;
        return TServerAnswer::Absent;
    }
    connectedOn_ = ::GetCurrentThreadId();
    watch_ = new TDefaultOutputWatch(defaultChanged_);
    if (FAILED(enumerator_->RegisterEndpointNotificationCallback(watch_)))
        ReleaseInto(watch_);
    return TServerAnswer::Answered;
}

void TWasapiAudioBackend::Disconnect()
{
    if (enumerator_ && watch_)
        enumerator_->UnregisterEndpointNotificationCallback(watch_);
    ReleaseInto(watch_);
    ReleaseInto(enumerator_);
}

std::optional<TStreamFormat> TWasapiAudioBackend::OpenStream(std::string& whyNot)
{
    defaultChanged_.store(false, std::memory_order_release);
    IMMDevice* device = nullptr;
    HRESULT hr = enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, &device);
    if (FAILED(hr)) {
        whyNot = hr == HRESULT(E_NOTFOUND) ? "no output device" : HrText("GetDefaultAudioEndpoint", hr);
        return std::nullopt;
    }
    hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_));
    device->Release();
    if (FAILED(hr)) {
        client_ = nullptr;
        whyNot = HrText("IMMDevice::Activate", hr);
        return std::nullopt;
    }
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(hr = client_->GetMixFormat(&mix))) {
        whyNot = HrText("GetMixFormat", hr);
        return std::nullopt;
    }
    const bool isFloat = IsFloat32(*mix);
    const int rate = int(mix->nSamplesPerSec);
    const int channels = int(mix->nChannels);
    if (isFloat && UsableRate(rate) && channels >= 1)
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST,
                                 kBufferDuration, 0, mix, nullptr);
    ::CoTaskMemFree(mix);
    if (!isFloat || !UsableRate(rate) || channels < 1) {
        whyNot = "the output's mix format is not 32-bit float";
        return std::nullopt;
    }
    if (FAILED(hr)) {
        whyNot = HrText("IAudioClient::Initialize", hr);
        return std::nullopt;
    }
    REFERENCE_TIME streamLatency = 0;
    ready_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ready_ || !stop_ || FAILED(hr = client_->SetEventHandle(ready_)) ||
        FAILED(hr = client_->GetBufferSize(&bufferFrames_)) ||
        FAILED(hr = client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_))) ||
        FAILED(hr = client_->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&clock_))) ||
        FAILED(hr = clock_->GetFrequency(&clockFrequency_)) || clockFrequency_ == 0) {
        whyNot = HrText("preparing the stream", hr);
        return std::nullopt;
    }
    (void)client_->GetStreamLatency(&streamLatency);
    // Heard after the buffer we keep full and the engine's own latency.
    latencyNs_.store(std::int64_t(bufferFrames_) * 1'000'000'000 / rate + std::int64_t(streamLatency) * 100,
                     std::memory_order_relaxed);
    // QPC and the monotonic clock, read together, give the one's time on the other.
    LARGE_INTEGER qpc{}, qpcFrequency{};
    ::QueryPerformanceFrequency(&qpcFrequency);
    const TMonoTime now = TMonoClock::now();
    ::QueryPerformanceCounter(&qpc);
    qpcOffsetNs_ = Ns(now) - std::int64_t(double(qpc.QuadPart) * 1e9 / double(qpcFrequency.QuadPart));
    nsPerFrame_ = 1e9 / rate;
    return TStreamFormat{rate, channels, int(bufferFrames_), 0};
}

void TWasapiAudioBackend::Start(TAudioRenderer& renderer)
{
    if (!client_ || !render_)
        return;
    renderer_ = &renderer;
    frame_ = 0;
    pace_.Restart();
    timing_.Publish(TStreamTiming{});
    // The whole buffer filled before the stream starts, so it starts with sound, not a gap.
    if (!Fill()) {
        MarkLost(false);
        return;
    }
    if (FAILED(client_->Start())) {
        MarkLost(false);
        return;
    }
    // Until the device's clock first says where the stream is: as if it
    // plays from now on, the frames after the buffer asked for as the
    // buffer drains. Cues are counted in frames, so they stay where they
    // were counted to when the clock's line replaces this one; the timers
    // have a line to be due by from the first cue on.
    TStreamTiming start;
    start.valid = true;
    start.provisional = true;
    start.frame = frame_;
    start.timeNs = Ns(TMonoClock::now());
    start.nsPerFrame = nsPerFrame_;
    start.nextFrame = frame_;
    timing_.Publish(start);
    thread_ = std::thread([this] { RenderLoop(); });
}

bool TWasapiAudioBackend::Fill()
{
    UINT32 padding = 0;
    HRESULT hr = client_->GetCurrentPadding(&padding);
    if (FAILED(hr))
        return false;
    const UINT32 room = bufferFrames_ - std::min(padding, bufferFrames_);
    if (room == 0)
        return true;
    BYTE* data = nullptr;
    if (FAILED(hr = render_->GetBuffer(room, &data)))
        return false;
    renderer_->Render(reinterpret_cast<float*>(data), int(room), format_.channels, frame_);
    frame_ += room;
    return SUCCEEDED(render_->ReleaseBuffer(room, 0));
}

void TWasapiAudioBackend::PublishTiming()
{
    UINT64 position = 0;
    UINT64 qpcTime = 0;  // 100 ns units
    if (FAILED(clock_->GetPosition(&position, &qpcTime)) || qpcTime == 0 || position == 0)
        return;  // the provisional line stands until the device plays
    const double heardFrame = double(position) * format_.rate / double(clockFrequency_);
    const std::int64_t heardNs = std::int64_t(qpcTime) * 100 + qpcOffsetNs_;
    const double nominalNsPerFrame = 1e9 / format_.rate;
    if (const std::optional<double> pace = pace_.Sight(heardNs, heardFrame, nominalNsPerFrame))
        nsPerFrame_ = *pace;
    // Each frame is asked for the output's latency before it is heard.
    TStreamTiming t;
    t.valid = true;  // the device plays: the line is the device's own
    t.frame = std::llround(heardFrame);
    t.timeNs = heardNs - latencyNs_.load(std::memory_order_relaxed);
    t.nsPerFrame = nsPerFrame_;
    t.nextFrame = frame_;
    timing_.Publish(t);
}

void TWasapiAudioBackend::RenderLoop()
{
    (void)::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DWORD taskIndex = 0;
    const HANDLE task = ::AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
    // Where MMCSS does not serve (Wine, a service without it): the highest
    // priority a thread may ask for itself.
    if (!task)
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    const HANDLE waits[] = {stop_, ready_};
    for (;;) {
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, kEventTimeoutMs);
        if (woke == WAIT_OBJECT_0)
            break;
        if (woke != WAIT_OBJECT_0 + 1 || !Fill() || defaultChanged_.load(std::memory_order_acquire)) {
            // The device went away (or another became the default): the
            // stream plays no more; the next Open takes the default afresh.
            MarkLost(false);
            break;
        }
        PublishTiming();
    }
    if (task)
        ::AvRevertMmThreadCharacteristics(task);
    ::CoUninitialize();
}

void TWasapiAudioBackend::Close()
{
    if (thread_.joinable()) {
        ::SetEvent(stop_);
        thread_.join();
    }
    if (client_)
        client_->Stop();
    ReleaseInto(clock_);
    ReleaseInto(render_);
    ReleaseInto(client_);
    for (HANDLE* h : {&ready_, &stop_})
        if (*h) {
            ::CloseHandle(*h);
            *h = nullptr;
        }
    renderer_ = nullptr;
    timing_.Publish(TStreamTiming{});
}

} // namespace

std::unique_ptr<TAudioBackend> CreateWasapiAudioBackend()
{
    auto backend = std::make_unique<TWasapiAudioBackend>();
    // Tried from a thread of the multithreaded apartment, then let go: the
    // first Open connects on the opening thread, so every audio object lives
    // in that apartment, never in the GUI thread's (Qt's single-threaded one).
    TServerAnswer answer = TServerAnswer::Absent;
    std::thread([&] {
        answer = backend->Connect();
        backend->LetGo();
        ::CoUninitialize();
    }).join();
    // Without the system's audio service the program runs silent, and says so once.
    if (answer == TServerAnswer::Absent)
        std::fprintf(stderr, "tockwise: %s\n", NoAudioMessage("the Windows audio service cannot be reached").c_str());
    return backend;
}
