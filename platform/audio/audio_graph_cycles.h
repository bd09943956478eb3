#pragma once
// Where each buffer of a PipeWire stream falls among our frames, from the
// graph's cycles: each cycle says when it began on the monotonic clock and
// how far the driver's counter had come. Pure arithmetic, for the data
// thread, so that it is tested without a daemon.
//
// Our frames go as far as the driver's counter since the last cycle we were
// told the time in: cycles the graph ran without us (our thread held up past
// a cycle's end) are skipped, as the output played silence for us meanwhile,
// so what we render next is heard where its frame belongs. Where the counter
// and the clock disagree about that time, the stream has moved to another
// output (its counter stands still for the 3 to 100 ms it takes, and the new
// device has a clock of its own), or the graph is catching up after a stall
// and read this cycle's time and count a cycle apart: then as far as the
// clock says, to the frame, which is where the next frames are heard, and
// the pace is measured afresh. A new driver's cycles fall anywhere among the
// old one's: its first buffer may start up to a cycle before the frames not
// yet rendered (those it repeats are played silent, never twice) or after
// them (those skipped are not heard), so that every frame still ahead keeps
// its moment.

#include <cstdint>

class TGraphCycles {
public:
    // How far the counter may disagree with the clock between two cycles
    // before the pace is measured afresh (a smaller gap costs the pace at
    // most 0.02 % over its baseline; outside a move they agree to the frame).
    static constexpr double kMaxUnexplainedNs = 2'000'000;

    struct TCycle {
        // Of the buffer asked for in this cycle; before the frame after
        // those rendered so far only where the clock decides.
        std::int64_t firstFrame = 0;
        bool paceRestarts = false;    // the device's pace is measured afresh
    };

    // A new stream: its first cycle starts the count.
    void Restart() { have_ = false; }
    // Asked again in a cycle already rendered for (the graph catching up
    // after a stall refills the stream's queue): a buffer rendered now would
    // be heard a cycle late, and every one after it too.
    bool AskedAgain(std::uint64_t ticks) const { return have_ && ticks == lastTicks_; }
    // A cycle began at `nowNs` with the driver's counter at `ticks`
    // (`ticksPerSecond` of them a second). `nextFrame`: the frame after those
    // rendered so far; `lastFrames`: the last buffer's length; `nsPerFrame`:
    // the pace so far; `rate`: the stream's nominal one.
    TCycle Begin(std::int64_t nowNs, std::uint64_t ticks, double ticksPerSecond, std::int64_t nextFrame,
                 int lastFrames, double nsPerFrame, int rate);

private:
    // The first frame of this cycle by the counter, `framesSince` after the
    // first of the last timed one: counted from that cycle, not from what
    // was rendered since, so that a cycle rendered without the time is not
    // skipped twice.
    std::int64_t CycleFrame(double framesSince, std::int64_t nextFrame, int lastFrames) const;

    bool have_ = false;
    std::int64_t lastNs_ = 0;           // the last timed cycle's
    std::uint64_t lastTicks_ = 0;
    std::int64_t lastCycleFrame_ = 0;   // the first frame rendered in it
};
