#pragma once
// Where a PulseAudio stream's frames stand between being asked for and being
// heard, from its buffer metrics and the server's reports: pure arithmetic,
// so that it is tested without a server.
//
// The server asks for more when our queue has fallen to tlength - minreq,
// and the sink's buffer lies beyond it. That the sink's latency is set to
// tlength - 2 minreq for a stream that does not adjust it is PulseAudio's
// rule (its log says so: "Final latency 280.00 ms = 80.00 ms + 2*60.00 ms +
// 80.00 ms"); other streams may make it shorter, never longer. Taken as a
// constant, so that the line does not move while the sink settles.
// PipeWire's PulseAudio server reports no sink latency: there, only the queue.

#include <cstdint>

struct TPulseQueue {
    double tlengthBytes = 0;  // the queue the server keeps filled
    double minreqBytes = 0;   // how much must have gone before it asks again
    double frameBytes = 0;
    bool throughPipeWire = false;  // PipeWire's PulseAudio server

    // What the sink holds of ours, in bytes.
    double SinkBytes() const;
    // How far ahead of being heard a frame is asked for, in frames.
    double AheadFrames() const;
    // The frame asked for as a new stream starts to play: what was written
    // ahead before it, less what the sink has still to take.
    double StartFrame() const;
    // How many queued frames a write may still replace: all that are not
    // yet heard, less `marginFrames`.
    int ReplaceableFrames(std::int64_t marginFrames) const;

    // The frame heard at `nowNs`, projected from a report made at
    // `reportNs`: the server had read up to `readFrame` then, and the sink
    // still held `sinkFrames`.
    static double HeardAt(double readFrame, double sinkFrames, std::int64_t reportNs, std::int64_t nowNs,
                          double nsPerFrame);
    // The first written frame that a write made now has the sink render again
    // before it is heard: `marginFrames` past the frame heard now, and none
    // past what was written.
    static std::int64_t FirstReplaceable(double heardNow, double marginFrames, std::int64_t written);
    // Whether the server has asked for more than the line lets it play: the
    // frames written run past the frame heard now and what is asked for
    // ahead of it by more than a whole queue. A sink held up renders the
    // time it missed at once when it runs again, and takes seconds of our
    // frames in a burst: the line dates them seconds too late until the next
    // report, and every cue decided meanwhile lands in frames already heard.
    bool TakenFasterThanPlayed(double heardNow, std::int64_t written) const;

    // PipeWire's PulseAudio server, moving a stream to another sink, drops
    // what the old sink's graph still held of it (tens of milliseconds)
    // while counting it as heard, so every later frame is heard that much
    // early. How many frames to put right, so that the frames after the
    // correction fall where the line before the move put them: the frame
    // heard at `nowNs` by the line since the move (`heardNow`) less the one
    // the line before it (heard `beforeHeard` at `beforeNs`, at
    // `beforeNsPerFrame`) gives then. Positive: silence to write before the
    // next frame; negative: frames to leave out. Nothing within
    // `noiseFrames`, which the reports' own scatter may explain.
    static std::int64_t FramesToPutRight(double beforeHeard, std::int64_t beforeNs, double beforeNsPerFrame,
                                         double heardNow, std::int64_t nowNs, double noiseFrames);
};
