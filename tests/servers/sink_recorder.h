#pragma once
// Records a sink's monitor through the PulseAudio protocol, as the ticktime
// rig does, and finds each sound in it: by its frame in the recording,
// exactly, and by when it was rendered on the monotonic clock, dated from the
// server's own latency reports. It reads 1 ms at a time, which makes the
// server render the sink in 1 ms blocks: a frame is dated by when its block
// was rendered, so that bounds the dates' error (with 10 ms blocks two
// recordings differed by milliseconds). A recording ends when the server
// goes away.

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

    struct TOnset {
        std::int64_t frame;  // from the recording's start
        std::int64_t ns;     // when it was rendered, monotonic
    };
    // Ends the recording (if the server has not ended it) and returns where
    // each sound in it began: a sample above -34 dBFS after at least 20 ms
    // below.
    std::vector<TOnset> Onsets();

private:
    void Record();

    const std::string source_;
    std::atomic<bool> stop_{false};
    std::vector<std::int16_t> samples_;
    // For each read: frames recorded so far, when the read returned, and the
    // latency the server reported then (us).
    struct TRead {
        std::int64_t frames;
        std::int64_t ns;
        std::int64_t latencyUs;
    };
    std::vector<TRead> reads_;
    std::thread thread_;
};
