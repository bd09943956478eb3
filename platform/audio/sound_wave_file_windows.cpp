// Wave files read without SDL (which the Windows build does not carry): the
// RIFF chunks walked here, PCM of 8 to 32 bits and 32- or 64-bit float, also
// in the extensible header, mixed down to mono; the rate changed by linear
// interpolation. Other encodings (ADPCM, A-law, mu-law) are refused with the
// reason, as an undecodable file is.
#include "platform/audio/sound_wave_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/base/messages.h"

namespace {

// Tags compared with the first field of the format chunk. The extensible tag only says that the
// real one sits further in, so it is not itself accepted as an encoding.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Little-endian, for widths of 1 to 4: bytes 34 12 (hex) give 0x1234. Nothing is bounds-checked
// here, so callers must know that `at + width` lies within `bytes`.
std::uint32_t Le(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[at + std::size_t(i)])) << (8 * i);
    return value;
}

TWaveSound Refused(std::string why) { return TWaveSound{nullptr, std::move(why)}; }

// One sample at `at`, as float in [-1, 1].
float SampleAt(const std::string& bytes, std::size_t at, int width, bool isFloat)
{
    // Stored floats pass through as they are, NaN or beyond 1 included; DecodeWave bounds the mix
    // afterwards.
    if (isFloat) {
        if (width == 4) {
            const std::uint32_t bits = Le(bytes, at, 4);
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        // Le gives 32 bits at most, so a double is put together from two halves, the low one
        // first.
        const std::uint64_t bits = std::uint64_t(Le(bytes, at, 4)) | std::uint64_t(Le(bytes, at + 4, 4)) << 32;
        double d;
        std::memcpy(&d, &bits, 8);
        return float(d);
    }
    if (width == 1)  // 8-bit PCM is unsigned
        return (float(static_cast<unsigned char>(bytes[at])) - 128.0f) / 128.0f;
    // For 24 bits, raw 0x800000 moves up 8 to put its sign in bit 31, and comes back down as
    // -8388608, which is -1.0 after the division.
    const int bits = 8 * width;
    std::uint32_t raw = Le(bytes, at, width);
    // Sign-extended from the sample's own width.
    const std::int64_t value = std::int64_t(std::int32_t(raw << (32 - bits)) >> (32 - bits));
    return float(double(value) / double(std::int64_t(1) << (bits - 1)));
}

} // namespace

// The walk over the chunks only notes where things lie, so format and data may come in either
// order; no sample is read until every check below has passed.
TWaveSound DecodeWave(std::string bytes)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return Refused(CueFileNotWaveReason);
    std::uint16_t format = 0;
    int channels = 0;
    int rate = 0;
    int width = 0;
    std::size_t dataAt = 0;
    std::size_t dataBytes = 0;
    bool haveFormat = false;
    bool haveData = false;
    // Chunk sizes that claim more than the file holds are cut to what it holds.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        // Cannot wrap: the loop's condition has made sure of the 8 header bytes.
        const std::size_t room = bytes.size() - (at + 8);
        const std::size_t length = std::min<std::size_t>(Le(bytes, at + 4, 4), room);
        // The 16 bytes cover each field read up to the width. A shorter format chunk is passed
        // over; of several long enough the last counts, whereas of data chunks the first does.
        if (bytes.compare(at, 4, "fmt ") == 0 && length >= 16) {
            format = std::uint16_t(Le(bytes, at + 8, 2));
            channels = int(Le(bytes, at + 10, 2));
            rate = int(Le(bytes, at + 12, 4));
            // Bits rounded up to whole bytes: 12 bits give 2, 20 give 3.
            width = int(Le(bytes, at + 22, 2) + 7) / 8;
            if (format == kFormatExtensible && length >= 40)
                format = std::uint16_t(Le(bytes, at + 32, 2));  // the sub-format GUID's first two bytes
            haveFormat = true;
        } else if (bytes.compare(at, 4, "data") == 0 && !haveData) {
            dataAt = at + 8;
            dataBytes = length;
            haveData = true;
        }
        // Chunks are padded to an even length: one of 5 bytes moves `at` by 14. Even an empty
        // chunk moves it by 8, so the walk ends.
        at += 8 + length + (length & 1);
    }
    if (!haveFormat || !haveData)
        return Refused(CueFileUndecodableReason(haveFormat ? "no data chunk" : "no format chunk"));
    const bool isFloat = format == kFormatFloat;
    // These widths are the ones SampleAt can take, and keep its shifts in range.
    if (!(format == kFormatPcm && width >= 1 && width <= 4) && !(isFloat && (width == 4 || width == 8)))
        return Refused(CueFileUndecodableReason("unsupported encoding " + std::to_string(format)));
    if (channels < 1 || channels > 8)
        return Refused(CueFileChannelsReason(channels));
    if (rate < kLowestCueFileRate || rate > kHighestCueFileRate)
        return Refused(CueFileRateReason(rate));
    // Not zero, as width and channels have been checked by now. A partial frame at the end is
    // dropped: 10 bytes of 16-bit stereo make 2 frames.
    const std::size_t frameBytes = std::size_t(width) * std::size_t(channels);
    const std::size_t frames = dataBytes / frameBytes;
    if (frames == 0)
        return Refused(CueFileSilentReason);
    if (frames > std::size_t(kMaxCueSeconds) * std::size_t(rate))
        return Refused(CueFileTooLongReason(kMaxCueSeconds));

    auto sound = std::make_shared<TCueSamples>();
    sound->rate = rate;
    sound->samples.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += SampleAt(bytes, dataAt + f * frameBytes + std::size_t(c * width), width, isFloat);
        // The mean, not the sum, so full-scale channels stay within range. One NaN channel makes
        // the whole frame 0.
        const float s = sum / float(channels);
        sound->samples[f] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    }
    return TWaveSound{std::move(sound), {}};
}

TWaveSound ReadWaveFile(const std::string& path)
{
    std::error_code ec;
    // The path is taken as UTF-8, whatever the system's code page.
    const std::filesystem::path file = std::filesystem::u8path(path);
    const auto status = std::filesystem::status(file, ec);
    if (ec)
        return Refused(CueFileUnreadableReason(ec.message()));
    if (!std::filesystem::is_regular_file(status))
        return Refused(CueFileNotWaveReason);
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec)
        return Refused(CueFileUnreadableReason(ec.message()));
    if (size > kMaxCueFileBytes)
        return Refused(CueFileTooLargeReason(kMaxCueFileBytes));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Refused(CueFileUnreadableReason("it cannot be opened"));
    // Never past the bound: a file that grows meanwhile is refused, not read whole.
    std::string bytes(std::size_t(kMaxCueFileBytes) + 1, '\0');
    // A file shorter than the buffer sets the fail bit as it ends, which is the usual case; hence
    // the count and `bad()` are looked at instead.
    in.read(bytes.data(), std::streamsize(bytes.size()));
    const std::size_t got = std::size_t(in.gcount());
    if (in.bad())
        return Refused(CueFileUnreadableReason("a read failed"));
    if (got > kMaxCueFileBytes)
        return Refused(CueFileTooLargeReason(kMaxCueFileBytes));
    bytes.resize(got);
    return DecodeWave(std::move(bytes));
}

TCueSamplesPtr ResampleCue(const TCueSamplesPtr& sound, int rate)
{
    // A null sound gives null, which lets LoadWaveFile pass a refused file straight in.
    if (!sound || rate <= 0 || sound->samples.empty())
        return nullptr;
    if (sound->rate == rate)
        return sound;
    // Rounded up to cover the whole sound: 100 samples from 44100 to 48000 make 109.
    const std::size_t frames = std::size_t(std::ceil(double(sound->samples.size()) * rate / sound->rate));
    if (frames == 0 || frames > kMaxConversionBytes / sizeof(float))
        return nullptr;
    auto cue = std::make_shared<TCueSamples>();
    cue->rate = rate;
    cue->samples.resize(frames);
    const std::vector<float>& in = sound->samples;
    // Input samples per output sample: from 22050 to 44100 it is 0.5, so output 3 lies at 1.5,
    // halfway between inputs 1 and 2.
    const double step = double(sound->rate) / rate;
    for (std::size_t i = 0; i < frames; ++i) {
        const double at = double(i) * step;
        const std::size_t k = std::size_t(at);
        // Past the end counts as silence, so the last sample slopes towards 0 and nothing beyond
        // the input is read.
        const float next = k + 1 < in.size() ? in[k + 1] : 0.0f;
        const float here = k < in.size() ? in[k] : 0.0f;
        cue->samples[i] = here + float(at - double(k)) * (next - here);
    }
    return cue;
}

// The refusal's reason is dropped here; a caller that needs it calls ReadWaveFile.
TCueSamplesPtr LoadWaveFile(const std::string& path, int rate)
{
    return ResampleCue(ReadWaveFile(path).sound, rate);
}
