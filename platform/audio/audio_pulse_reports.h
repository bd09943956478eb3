#pragma once
// Where a libpulse stream is heard, from the server's timing reports: which
// of them date the stream best, and whether the server fell behind the
// clock while it kept our queue. Pure arithmetic (the times are passed in),
// so that it is tested without a server; no allocation, for the loop thread.
//
// Each report says which frame was being heard when the server made it,
// dated by the server's own timestamp. Between the moment the frame was
// measured and that timestamp lies the server's own delay: a busy machine
// holds up the thread that answers, and PipeWire's PulseAudio server moves
// its read index a whole graph cycle at a time (42.7 ms at 2048 frames), so
// a report made later in the cycle gives an older frame. A report is never
// early, only late: of the recent ones, the one that places the stream
// earliest against its pace is the least delayed, and it dates the stream.
// A report that places it later does not move the line until the earlier
// ones are older than the window (the stream has truly moved: the sink's
// latency grew, or the server was held up a little).
//
// PipeWire's PulseAudio server, held up (its daemon stopped, its thread
// starved), goes on playing our queue where it left off, so everything after
// is heard that much late: a report that stands that far behind the line
// means the server fell behind.

#include <array>
#include <cstdint>

// One timing report, as the backend read it from libpulse.
struct TPulseReport {
    std::int64_t arrivalNs = 0;  // when it reached us, on the monotonic clock
    // How long before that the server made it: the wall clock now less the
    // report's timestamp (the server's and ours alike on one machine).
    std::int64_t ageNs = 0;
    double heardFrame = 0;  // the frame being heard then: read index less what the sink held
};

class TPulseReports {
public:
    // A report older than this is not taken (the wall clock was set
    // meanwhile, or the reply was held up): the next ones will do.
    static constexpr std::int64_t kMaxAgeNs = 3'000'000'000;
    // How far back the least delayed report is looked for: many reports of
    // PipeWire's PulseAudio server (one after each write, about 8 a second),
    // so that one of them came early in its cycle and quickly; a real move
    // of the stream is followed after that long.
    static constexpr std::int64_t kWindowNs = 2'000'000'000;
    static constexpr int kKept = 64;  // reports kept within the window, at most
    // A report this far behind the line means the server fell behind: well
    // past the uncertainty of its reports (a graph cycle, at most 43 ms, and
    // the reply's way to us), short of a gap a listener would not notice.
    static constexpr std::int64_t kFellBehindNs = 150'000'000;
    // Not before the stream has played this long: a new stream may start late.
    static constexpr std::int64_t kSettleNs = 1'000'000'000;
    // The frame heard going back by more than this (in ns of frames) is a
    // count started afresh (a new stream or server behind the same one),
    // not the noise of a sink's latency.
    static constexpr double kCountBackNs = 20'000'000;

    enum class TVerdict {
        Ignored,     // too old, from the future, or no newer than the last
        Taken,       // the line below holds
        FellBehind,  // the server fell behind the clock: give the stream up
    };
    struct TTaken {
        TVerdict verdict = TVerdict::Ignored;
        // The count started afresh: the device's pace is measured afresh.
        bool paceRestarts = false;
        // The line: `heardFrame` was heard at `ns` (monotonic), from the
        // least delayed of the recent reports.
        std::int64_t ns = 0;
        double heardFrame = 0;
    };

    // A new stream, or one moved to another device: the reports start
    // afresh. `watchFellBehind`: the server keeps our queue when it is held
    // up (PipeWire's PulseAudio server), so falling behind is watched for.
    void Restart(bool watchFellBehind);
    // Takes a report; `nsPerFrame` is the stream's pace so far.
    TTaken Take(const TPulseReport& report, double nsPerFrame);

private:
    struct TPoint {
        std::int64_t ns = 0;
        double heardFrame = 0;
    };
    void StartAfresh(const TPoint& p);
    void Keep(const TPoint& p);
    TPoint Best(double nsPerFrame) const;

    bool watchFellBehind_ = false;
    bool have_ = false;
    std::int64_t sinceNs_ = 0;  // the first report's, since the count started
    TPoint last_{};
    TPoint line_{};             // the least delayed so far
    std::array<TPoint, kKept> kept_{};
    int first_ = 0;             // the oldest kept
    int count_ = 0;
};
