#include "platform/audio/sound_wave_file.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/messages.h"

namespace {

std::uint32_t Le32(const std::string& bytes, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xff);
}

// SDL sizes what it reads by the sizes the file claims (a data chunk saying
// 4 GB is allocated before it is read), so each claim is cut to the bytes
// the file holds.
void CutClaimsToTheFile(std::string& bytes)
{
    // The file is the RIFF chunk: a size that says less would hide its data.
    const std::size_t size = bytes.size();
    PutLe32(bytes, 4, std::uint32_t(size - 8));
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::size_t room = size - (at + 8);
        std::size_t length = Le32(bytes, at + 4);
        if (length > room) {
            length = room;
            PutLe32(bytes, at + 4, std::uint32_t(length));
        }
        at += 8 + length + (length & 1);
    }
}

std::string SdlError()
{
    const char* error = SDL_GetError();
    return error && *error ? error : "unknown format";
}

TWaveSound Refused(std::string why) { return TWaveSound{nullptr, std::move(why)}; }

// Converts `bytes` of `cvt`'s input format in place of a buffer sized for the
// conversion; nothing if that buffer would be over the bound.
std::optional<std::vector<Uint8>> Convert(SDL_AudioCVT& cvt, int built, const Uint8* data, std::size_t bytes)
{
    const std::size_t mult = built ? std::size_t(std::max(cvt.len_mult, 1)) : 1;
    if (bytes > kMaxConversionBytes / mult)
        return std::nullopt;
    std::vector<Uint8> buffer(bytes * mult);
    std::memcpy(buffer.data(), data, bytes);
    if (!built) {
        buffer.resize(bytes);
        return buffer;
    }
    cvt.buf = buffer.data();
    cvt.len = int(bytes);
    if (SDL_ConvertAudio(&cvt) != 0)
        return std::nullopt;
    buffer.resize(std::min(buffer.size(), std::size_t(std::max(cvt.len_cvt, 0))));
    return buffer;
}

std::vector<float> Floats(const std::vector<Uint8>& buffer)
{
    std::vector<float> samples(buffer.size() / sizeof(float));
    std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(float));
    return samples;
}

} // namespace

TWaveSound DecodeWave(std::string bytes)
{
    // SDL reads RIFF wave files; anything else (RF64, whose sizes live in a
    // chunk of their own, included) is not one of them.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return Refused(CueFileNotWaveReason);
    CutClaimsToTheFile(bytes);

    SDL_AudioSpec spec{};
    Uint8* raw = nullptr;
    Uint32 rawLength = 0;
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!source || !SDL_LoadWAV_RW(source, 1, &spec, &raw, &rawLength))
        return Refused(CueFileUndecodableReason(SdlError()));
    std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> wave(raw, &SDL_FreeWAV);

    if (spec.channels < 1 || spec.channels > 8)
        return Refused(CueFileChannelsReason(spec.channels));
    if (spec.freq < kLowestCueFileRate || spec.freq > kHighestCueFileRate)
        return Refused(CueFileRateReason(spec.freq));
    const std::size_t frameBytes = std::size_t(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    const std::size_t frames = frameBytes ? rawLength / frameBytes : 0;
    if (frames == 0)
        return Refused(CueFileSilentReason);
    if (frames > std::size_t(kMaxCueSeconds) * std::size_t(spec.freq))
        return Refused(CueFileTooLongReason(kMaxCueSeconds));

    // Mono float at the file's own rate first: resampling is then one
    // channel's work, and a bad sample is mended before a filter spreads it.
    SDL_AudioCVT cvt{};
    const int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, spec.freq);
    if (built < 0)
        return Refused(CueFileUndecodableReason(SdlError()));
    const auto mono = Convert(cvt, built, wave.get(), frames * frameBytes);
    if (!mono)
        return Refused(CueFileTooBigToConvertReason);
    auto sound = std::make_shared<TCueSamples>();
    sound->rate = spec.freq;
    sound->samples = Floats(*mono);
    for (float& s : sound->samples)
        s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    if (sound->samples.empty())
        return Refused(CueFileSilentReason);
    return TWaveSound{std::move(sound), {}};
}

TWaveSound ReadWaveFile(const std::string& path)
{
    // Not blocking on a pipe or a device put in a cue file's place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Refused(CueFileUnreadableReason(std::strerror(errno)));
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat status{};
    if (::fstat(fd, &status) != 0)
        return Refused(CueFileUnreadableReason(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return Refused(CueFileNotWaveReason);
    if (std::uintmax_t(status.st_size) > kMaxCueFileBytes)
        return Refused(CueFileTooLargeReason(kMaxCueFileBytes));
    // Read to its end, but never past the bound: a file that grows meanwhile
    // is refused, not read whole.
    std::string bytes(std::size_t(status.st_size) + 1, '\0');
    std::size_t got = 0;
    while (got <= kMaxCueFileBytes) {
        if (got == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, std::size_t(kMaxCueFileBytes) + 1));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Refused(CueFileUnreadableReason(std::strerror(errno)));
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    if (got > kMaxCueFileBytes)
        return Refused(CueFileTooLargeReason(kMaxCueFileBytes));
    bytes.resize(got);
    return DecodeWave(std::move(bytes));
}

TCueSamplesPtr ResampleCue(const TCueSamplesPtr& sound, int rate)
{
    if (!sound || rate <= 0)
        return nullptr;
    if (sound->rate == rate)
        return sound;
    // One conversion over the whole sound (an audio stream in SDL 2.26 keeps
    // back the last thousand frames when it resamples).
    SDL_AudioCVT cvt{};
    const int built = SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, sound->rate, AUDIO_F32SYS, 1, rate);
    if (built < 0)
        return nullptr;
    const auto converted = Convert(cvt, built, reinterpret_cast<const Uint8*>(sound->samples.data()),
                                   sound->samples.size() * sizeof(float));
    if (!converted || converted->size() < sizeof(float))
        return nullptr;
    auto cue = std::make_shared<TCueSamples>();
    cue->rate = rate;
    cue->samples = Floats(*converted);
    return cue;
}

TCueSamplesPtr LoadWaveFile(const std::string& path, int rate)
{
    return ResampleCue(ReadWaveFile(path).sound, rate);
}
