// Thousands of generated and mutated wave files, each read as a cue file by
// the real reader: none may crash it or make it work or hold without bound;
// each either gives a sound within the bounds or is refused with a reason
// (and the default tone plays). TOCKWISE_WAVE_CORPUS sets how many (1500 by
// default, so that the run stays within seconds under ASan).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "platform/audio/sound_wave_file.h"
#include "tests/support/os_support.h"

namespace {

constexpr int kDeviceRate = 48000;

class TWaveMaker {
public:
    explicit TWaveMaker(unsigned seed) : random_(seed) {}

    std::string Next()
    {
        switch (Pick(7)) {
        case 0:
            return RandomHeader();
        case 1:
            return RandomBytes(Pick(3000));
        case 2:
            return "RIFF" + RandomBytes(4) + "WAVE" + RandomBytes(Pick(3000));
        case 3:
            return Mutated(Good());
        case 4:
            return Truncated(Pick(2) ? RandomHeader() : Good());
        case 5:
            return Good();
        default:
            return Mutated(RandomHeader());
        }
    }

private:
    std::uint32_t Pick(std::uint32_t n) { return n ? std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_) : 0; }
    std::uint32_t Any() { return std::uniform_int_distribution<std::uint32_t>()(random_); }
    template <class T>
    T OneOf(std::initializer_list<T> values)
    {
        return *(values.begin() + Pick(std::uint32_t(values.size())));
    }
    std::string RandomBytes(std::size_t n)
    {
        std::string out(n, '\0');
        for (char& c : out)
            c = char(Pick(256));
        return out;
    }
    static void Put32(std::string& out, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    }
    static void Put16(std::string& out, std::uint32_t v)
    {
        out.push_back(char(v & 0xff));
        out.push_back(char((v >> 8) & 0xff));
    }

    // A header whose every field is a likely or an unlikely value: PCM,
    // ADPCM, float, A-law, mu-law, extensible or garbage; 0 to 9 channels
    // or any; rates from none to any; widths from none to garbage; a data
    // size that is true, short, long or absurd; extra chunks.
    std::string RandomHeader()
    {
        const std::uint32_t format = Pick(8) ? OneOf<std::uint32_t>({1, 2, 3, 6, 7, 0x11, 0xfffe}) : Pick(65536);
        const std::uint32_t channels = Pick(8) ? Pick(10) : Pick(65536);
        const std::uint32_t rate =
            Pick(4) ? OneOf<std::uint32_t>({0, 1, 7, 999, 1000, 8000, 22050, 44100, 48000, 96000, 192000, 384000,
                                            384001, 0xffffffffu})
                    : Any();
        const std::uint32_t bits = Pick(6) ? OneOf<std::uint32_t>({0, 4, 8, 12, 16, 20, 24, 32, 48, 64}) : Pick(65536);
        const std::uint32_t block =
            Pick(4) ? std::max<std::uint32_t>(1, channels * ((bits + 7) / 8)) : OneOf<std::uint32_t>({0, 1, 2, 3, 256, 2048, 0xffff});
        std::string data = RandomBytes(Pick(4) ? Pick(20000) : Pick(200));
        if (Pick(3) == 0)  // a smooth sound rather than noise
            for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
                const auto v = std::int16_t(8000 * std::sin(double(i) * 0.01));
                data[i] = char(v & 0xff);
                data[i + 1] = char((v >> 8) & 0xff);
            }
        std::string fmt;
        Put16(fmt, format);
        Put16(fmt, channels);
        Put32(fmt, rate);
        Put32(fmt, Pick(2) ? rate * block : Any());
        Put16(fmt, block);
        Put16(fmt, bits);
        if (format == 2 || format == 0x11 || format == 0xfffe || Pick(4) == 0) {
            // An extension: ADPCM's samples per block and coefficients, the
            // extensible format's valid bits, mask and sub-format, or junk.
            const std::string extension = RandomBytes(Pick(4) ? OneOf<std::size_t>({2, 4, 22, 32}) : Pick(64));
            Put16(fmt, std::uint32_t(extension.size()));
            fmt += extension;
            if (format == 0xfffe && fmt.size() >= 40 && Pick(2)) {
                // A real sub-format now and then: PCM or float.
                const unsigned char guid[16] = {0, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
                fmt[24] = char(Pick(2) ? 1 : 3);
                for (int i = 1; i < 16; ++i)
                    fmt[std::size_t(24 + i)] = char(guid[i]);
            }
        }
        std::string out = "RIFF";
        const std::uint32_t dataClaim = OneOf<std::uint32_t>(
            {std::uint32_t(data.size()), std::uint32_t(data.size()), std::uint32_t(data.size() / 2),
             std::uint32_t(data.size() * 3), 0xfffffff0u, Any()});
        Put32(out, Pick(3) ? std::uint32_t(4 + 8 + fmt.size() + 8 + data.size()) : Any());
        out += "WAVE";
        if (Pick(4) == 0) {
            out += OneOf<const char*>({"LIST", "fact", "junk", "smpl"});
            const std::string chunk = RandomBytes(Pick(64));
            Put32(out, Pick(4) ? std::uint32_t(chunk.size()) : Any());
            out += chunk;
        }
        out += "fmt ";
        Put32(out, Pick(6) ? std::uint32_t(fmt.size()) : Any());
        out += fmt;
        out += "data";
        Put32(out, dataClaim);
        return out + data;
    }

    // A good file: 16-bit PCM, 8-bit or float, 1 or 2 channels, at a usual rate.
    std::string Good()
    {
        const std::uint32_t channels = 1 + Pick(2);
        const std::uint32_t bits = OneOf<std::uint32_t>({8, 16, 32});
        const std::uint32_t format = bits == 32 ? 3 : 1;
        const std::uint32_t rate = OneOf<std::uint32_t>({8000, 44100, 48000, 96000});
        const std::uint32_t frames = 100 + Pick(4000);
        std::string data;
        for (std::uint32_t f = 0; f < frames * channels; ++f) {
            const double v = 0.5 * std::sin(double(f) * 0.05);
            if (bits == 8)
                data.push_back(char(128 + int(v * 127)));
            else if (bits == 16)
                Put16(data, std::uint32_t(std::uint16_t(std::int16_t(v * 32767))));
            else {
                float s = float(v);
                std::uint32_t u;
                std::memcpy(&u, &s, 4);
                Put32(data, u);
            }
        }
        std::string out = "RIFF";
        Put32(out, std::uint32_t(36 + data.size()));
        out += "WAVEfmt ";
        Put32(out, 16);
        Put16(out, format);
        Put16(out, channels);
        Put32(out, rate);
        Put32(out, rate * channels * bits / 8);
        Put16(out, channels * bits / 8);
        Put16(out, bits);
        out += "data";
        Put32(out, std::uint32_t(data.size()));
        return out + data;
    }

    std::string Mutated(std::string bytes)
    {
        const std::uint32_t changes = 1 + Pick(Pick(2) ? 3 : 16);
        for (std::uint32_t i = 0; i < changes && !bytes.empty(); ++i) {
            const std::size_t at = Pick(std::uint32_t(std::min<std::size_t>(bytes.size(), Pick(2) ? 64 : bytes.size())));
            switch (Pick(4)) {
            case 0:
                bytes[at] = char(Pick(256));
                break;
            case 1:
                bytes[at] = char(bytes[at] ^ (1 << Pick(8)));
                break;
            case 2:
                bytes.insert(at, RandomBytes(1 + Pick(8)));
                break;
            default:
                bytes.erase(at, 1 + Pick(8));
                break;
            }
        }
        return bytes;
    }

    std::string Truncated(std::string bytes)
    {
        bytes.resize(Pick(std::uint32_t(bytes.size() + 1)));
        return bytes;
    }

    std::mt19937 random_;
};

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(WaveCorpus, EveryFileGivesABoundedSoundOrIsRefused)
{
    const char* asked = std::getenv("TOCKWISE_WAVE_CORPUS");
    const int count = asked ? std::atoi(asked) : 1500;
    const std::string path = FreshFolder("wave-corpus") + "/cue.wav";
    TWaveMaker maker(20260101);
    int played = 0;
    int refused = 0;
    std::size_t longest = 0;
    const long peakBefore = PeakKilobytes();
    for (int i = 0; i < count; ++i) {
        const std::string bytes = maker.Next();
        {
            std::FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(out);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        const TWaveSound read = ReadWaveFile(path);
        if (!read.sound) {
            EXPECT_FALSE(read.refusal.empty()) << "file " << i << " refused without a reason";
            ++refused;
            continue;
        }
        const TCueSamples& sound = *read.sound;
        ASSERT_GE(sound.rate, kLowestCueFileRate) << "file " << i;
        ASSERT_LE(sound.rate, kHighestCueFileRate) << "file " << i;
        ASSERT_FALSE(sound.samples.empty()) << "file " << i;
        ASSERT_LE(sound.samples.size(), std::size_t(kMaxCueSeconds) * std::size_t(sound.rate)) << "file " << i;
        for (float s : sound.samples)
            ASSERT_TRUE(std::isfinite(s) && s >= -1.0f && s <= 1.0f) << "file " << i;
        const TCueSamplesPtr cue = ResampleCue(read.sound, kDeviceRate);
        if (!cue) {
            ++refused;  // the default tone plays for it
            continue;
        }
        ASSERT_EQ(cue->rate, kDeviceRate);
        // A resampler's filter may ring on a little past the end.
        ASSERT_LE(cue->samples.size(), std::size_t(kMaxCueSeconds + 1) * kDeviceRate) << "file " << i;
        longest = std::max(longest, cue->samples.size());
        ++played;
    }
    std::printf("%d files: %d played, %d refused; longest cue %zu frames; peak memory %ld kB (%ld kB before)\n", count,
                played, refused, longest, PeakKilobytes(), peakBefore);
    // The corpus reaches both outcomes, or it tests little.
    EXPECT_GT(played, count / 50);
    EXPECT_GT(refused, count / 50);
}
