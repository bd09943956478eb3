#pragma once
// The bytes of a wave file whose header says what a test wants, true or not:
// crafted cue files for the reader's and the program's tests.

#include <cstdint>
#include <string>

// A RIFF wave file whose format chunk says `rate`, `bits`, `channels` and
// `format` (1: PCM), whose data chunk claims `dataClaim` bytes, followed by
// the `data` actually present.
inline std::string WaveBytes(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels, std::uint32_t dataClaim,
                             const std::string& data, std::uint16_t format = 1)
{
    std::string out;
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&out](std::uint16_t v) {
        out.push_back(char(v & 0xff));
        out.push_back(char(v >> 8));
    };
    const std::uint16_t block = std::uint16_t(channels * ((bits + 7) / 8));
    out += "RIFF";
    put32(36 + dataClaim);
    out += "WAVEfmt ";
    put32(16);
    put16(format);
    put16(channels);
    put32(rate);
    put32(rate * block);
    put16(block);
    put16(bits);
    out += "data";
    put32(dataClaim);
    return out + data;
}
