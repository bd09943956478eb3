/*
 * Streams a complete wave file in one forward pass: the sizes in the header come from the sample
 * count, so nothing is patched afterwards.
 */
#pragma once
// Writes mono 16-bit PCM wave files: the cue generator's output, and test fixtures.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline bool WriteWave16(const std::string& path, const std::vector<float>& samples, int rate)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    // Bytes are shifted out lowest first, giving the format's little-endian order on any host.
    auto put32 = [&out](std::uint32_t v) {
        const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
        out.write(b, 4);
    };
    auto put16 = [&out](std::uint16_t v) {
        const char b[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
        out.write(b, 2);
    };
    const auto dataBytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 2880 samples give 5760 data bytes and 5796
    // here.
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);                        // PCM
    put16(1);                        // mono
    put32(std::uint32_t(rate));
    put32(std::uint32_t(rate) * 2);  // bytes per second
    put16(2);                        // bytes per frame
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    // Clamping first keeps loud samples from wrapping in 16 bits; full scale becomes 32767 or
    // -32767.
    for (float s : samples)
        put16(std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    return bool(out);
}
