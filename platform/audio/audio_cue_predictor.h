#pragma once
// What a timer's handler will most likely play on its next event, from what
// it played on the events before: a metronome's bar repeats, so the shortest
// cycle the recent events follow is taken (an accent every fourth tick, or
// the same cue each time). A cue that came only once (a signal) is not
// expected again. Used to put a cue
// on the output ahead of its handler, so that a handler that runs late
// still finds its beat sounding.
//
// Pure bookkeeping on the GUI thread.

#include <array>
#include <cstdint>
#include <string>

class TCuePredictor {
public:
    // Event `index` played `name` ("" for nothing). Events are told in
    // order; a gap starts the history afresh (a new grid has a predictor
    // of its own).
    void Played(std::int64_t index, const std::string& name);
    // What event `index` (one after the last told) will play: "" for
    // nothing, also when nothing has been told yet.
    std::string Next(std::int64_t index) const;

private:
    // Cycles up to a bar of 8 are found, each once it has shown itself
    // twice.
    static constexpr int kMaxCycle = 8;
    static constexpr int kHistory = 2 * kMaxCycle;
    const std::string& Back(int n) const;  // the n-th last, 1 the latest

    std::array<std::string, kHistory> names_{};
    int count_ = 0;  // up to kHistory
    int next_ = 0;   // where the next one goes
    std::int64_t lastIndex_ = 0;
};
