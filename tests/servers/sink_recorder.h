#pragma once
// Records a sink's monitor through the PulseAudio protocol (PulseAudio, or
// PipeWire's PulseAudio server), as the ticktime rig does, and finds each
// sound in it by its frame. End a recording (Onsets) while the server still
// runs: a record stream that holds a block of the server's shared memory when
// the server dies deadlocks inside libpulse 16, and the join with it.
//
// Frames only: dating a recording on the system clock from the server's
// latency reports scatters by milliseconds over a few seconds of recording
// (tens of milliseconds on a sink that has just started), too coarse to
// compare two recordings; bench/server_restart.sh does that over longer ones.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class TSinkRecorder {
public:
    static constexpr int kRate = 48000;

    // Starts recording `source` at once, trying every 10 ms for up to 10 s
    // while the server does not answer yet.
    explicit TSinkRecorder(std::string source);
    ~TSinkRecorder();
    TSinkRecorder(const TSinkRecorder&) = delete;
    TSinkRecorder& operator=(const TSinkRecorder&) = delete;

    // Ends the recording and returns the frame (from the recording's start)
    // where each sound in it began: a sample above -34 dBFS after at least
    // 20 ms below.
    std::vector<std::int64_t> Onsets();

private:
    void Record();

    const std::string source_;
    std::atomic<bool> stop_{false};
    std::vector<std::int16_t> samples_;
    std::thread thread_;
};
