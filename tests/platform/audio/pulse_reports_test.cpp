// Which of a libpulse stream's timing reports date it, and when the server
// fell behind: made-up reports at 48 kHz, late by the server's delays, old,
// out of order, from a count started afresh, and around a stall.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/audio/audio_pulse_reports.h"

namespace {

constexpr double kNsPerFrame = 1e9 / 48000;
constexpr double kFramesPerMs = 48;
using TVerdict = TPulseReports::TVerdict;

std::int64_t Ms(double ms) { return std::int64_t(ms * 1e6); }

// A report that reached us at `arrivalMs`, made `ageMs` before by the
// server, with `heardMs` worth of frames heard then.
TPulseReport Report(double arrivalMs, double ageMs, double heardMs)
{
    return TPulseReport{Ms(arrivalMs), Ms(ageMs), heardMs * kFramesPerMs};
}

struct TReportsCase {
    const char* what;
    bool watchFellBehind;
    std::vector<TPulseReport> reports;
    // What the last report gave; the line only where it was taken.
    TVerdict verdict;
    bool paceRestarts;
    double lineMs;
    double lineHeardMs;
    double nsPerFrame = kNsPerFrame;  // the stream's pace so far
};

void PrintTo(const TReportsCase& c, std::ostream* os) { *os << c.what; }

class PulseReportCases : public ::testing::TestWithParam<TReportsCase> {};

TEST_P(PulseReportCases, TheLeastDelayedRecentReportDatesTheStream)
{
    const TReportsCase& c = GetParam();
    TPulseReports reports;
    reports.Restart(c.watchFellBehind);
    TPulseReports::TTaken taken;
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
        taken = reports.Take(c.reports[i], c.nsPerFrame);
        if (i + 1 < c.reports.size()) {
            ASSERT_EQ(taken.verdict, TVerdict::Taken) << "report " << i;
        }
    }
    EXPECT_EQ(taken.verdict, c.verdict);
    if (c.verdict != TVerdict::Taken)
        return;
    EXPECT_EQ(taken.paceRestarts, c.paceRestarts);
    EXPECT_EQ(taken.ns, Ms(c.lineMs));
    EXPECT_DOUBLE_EQ(taken.heardFrame, c.lineHeardMs * kFramesPerMs);
}

INSTANTIATE_TEST_SUITE_P(
    Dating, PulseReportCases,
    ::testing::Values(
        TReportsCase{"the first report, at the server's timestamp", false, {Report(1000, 2, 500)}, TVerdict::Taken,
                     true, 998, 500},
        TReportsCase{"a report 20 ms later than the line does not move it",
                     false,
                     {Report(1000, 0, 0), Report(1120, 0, 100)},
                     TVerdict::Taken, false, 1000, 0},
        TReportsCase{"a report 5 ms earlier than the line moves it",
                     false,
                     {Report(1000, 0, 0), Report(1095, 0, 100)},
                     TVerdict::Taken, false, 1095, 100},
        // Arrived 20 ms late but made 25 ms before: 5 ms earlier than the line.
        TReportsCase{"the server's timestamp dates it, not its arrival",
                     false,
                     {Report(1000, 0, 0), Report(1120, 25, 100)},
                     TVerdict::Taken, false, 1095, 100},
        TReportsCase{"an earlier line within the window holds",
                     false,
                     {Report(1000, 0, 0), Report(2900, 0, 1890)},
                     TVerdict::Taken, false, 1000, 0},
        TReportsCase{"past the window a later line is followed (the stream moved)",
                     false,
                     {Report(1000, 0, 0), Report(3110, 0, 2100)},
                     TVerdict::Taken, false, 3110, 2100},
        // At 47,600 frames a second, 47,700 frames in 1002.1 ms: earlier
        // than the line by its pace, later by the nominal one.
        TReportsCase{"the stream's own pace decides which is earlier",
                     false,
                     {Report(1000, 0, 0), Report(2000, 0, 47700 / kFramesPerMs)},
                     TVerdict::Taken, false, 2000, 47700 / kFramesPerMs, 1e9 / 47600},
        TReportsCase{"by the nominal pace the same report is later",
                     false,
                     {Report(1000, 0, 0), Report(2000, 0, 47700 / kFramesPerMs)},
                     TVerdict::Taken, false, 1000, 0},
        TReportsCase{"a timestamp ahead of our clock is not taken", false, {Report(1000, 0, 0), Report(1100, -1, 100)},
                     TVerdict::Ignored, false, 0, 0},
        TReportsCase{"a report made over 3 s before is not taken", false, {Report(1000, 0, 0), Report(5000, 3001, 0)},
                     TVerdict::Ignored, false, 0, 0},
        TReportsCase{"a report made before the last is not taken", false, {Report(1000, 0, 0), Report(1050, 60, 0)},
                     TVerdict::Ignored, false, 0, 0},
        TReportsCase{"the same report again is not taken", false, {Report(1000, 0, 0), Report(1000, 0, 0)},
                     TVerdict::Ignored, false, 0, 0},
        TReportsCase{"a count that went back starts afresh (a new server behind it)",
                     false,
                     {Report(1000, 0, 10000), Report(1100, 0, 0)},
                     TVerdict::Taken, true, 1100, 0},
        TReportsCase{"a count 10 ms back is a sink's noise, not a new count",
                     false,
                     {Report(1000, 0, 100), Report(1100, 0, 90)},
                     TVerdict::Taken, false, 1000, 100}));

INSTANTIATE_TEST_SUITE_P(
    FellBehind, PulseReportCases,
    ::testing::Values(
        // The server stopped for 3 s at 2100 ms and goes on where it left off.
        TReportsCase{"held up 3 s once the stream settled: fell behind",
                     true,
                     {Report(1000, 0, 0), Report(2000, 0, 1000), Report(5200, 0, 1100)},
                     TVerdict::FellBehind, false, 0, 0},
        TReportsCase{"the same from PulseAudio itself, which is not watched",
                     false,
                     {Report(1000, 0, 0), Report(2000, 0, 1000), Report(5200, 0, 1100)},
                     TVerdict::Taken, false, 5200, 1100},
        TReportsCase{"held up before the stream settled: not yet watched",
                     true,
                     {Report(1000, 0, 0), Report(1900, 0, 100)},
                     TVerdict::Taken, false, 1000, 0},
        TReportsCase{"140 ms behind: within the reports' noise",
                     true,
                     {Report(1000, 0, 0), Report(2000, 0, 1000), Report(2240, 0, 1100)},
                     TVerdict::Taken, false, 1000, 0},
        TReportsCase{"160 ms behind: fell behind",
                     true,
                     {Report(1000, 0, 0), Report(2000, 0, 1000), Report(2260, 0, 1100)},
                     TVerdict::FellBehind, false, 0, 0},
        // Held up 100 ms at 2000 ms, followed once the window has passed;
        // held up 100 ms again: 100 ms behind the line, not 200.
        TReportsCase{"a fall behind under the bound is followed, not added to the next",
                     true,
                     {Report(1000, 0, 0), Report(2000, 0, 1000), Report(2100, 0, 1000), Report(4200, 0, 3100),
                      Report(4300, 0, 3100)},
                     TVerdict::Taken, false, 4200, 3100},
        // Held up 100 ms at 2000 ms, then 60 ms more within the window:
        // everything is heard 160 ms late.
        TReportsCase{"two holds within the window add up",
                     true,
                     {Report(1000, 0, 0), Report(2000, 0, 1000), Report(2100, 0, 1000), Report(2260, 0, 1100)},
                     TVerdict::FellBehind, false, 0, 0},
        TReportsCase{"a count that went back is no fall behind",
                     true,
                     {Report(1000, 0, 0), Report(2000, 0, 1000), Report(5200, 0, 0)},
                     TVerdict::Taken, true, 5200, 0}));

// A new stream, or the stream moved to another device: the reports before
// count no more, neither for the line nor for the time to settle.
TEST(PulseReports, AfterARestartTheReportsStartAfresh)
{
    TPulseReports reports;
    reports.Restart(true);
    reports.Take(Report(1000, 0, 0), kNsPerFrame);
    reports.Take(Report(2000, 0, 1000), kNsPerFrame);
    reports.Restart(true);
    // 500 ms later than the old line, and not yet settled.
    const TPulseReports::TTaken taken = reports.Take(Report(2600, 0, 1100), kNsPerFrame);
    EXPECT_EQ(taken.verdict, TVerdict::Taken);
    EXPECT_TRUE(taken.paceRestarts);
    EXPECT_EQ(taken.ns, Ms(2600));
    EXPECT_EQ(reports.Take(Report(3400, 0, 1100), kNsPerFrame).verdict, TVerdict::Taken);
}

// More reports within the window than are kept: the oldest goes first,
// even when it was the least delayed.
TEST(PulseReports, AFullWindowLetsGoOfTheOldest)
{
    TPulseReports reports;
    reports.Restart(false);
    reports.Take(Report(1000, 0, 0), kNsPerFrame);
    TPulseReports::TTaken taken;
    for (int i = 1; i <= TPulseReports::kKept; ++i) {
        taken = reports.Take(Report(1000 + 10 * i + (i == 1 ? 1 : 2), 0, 10 * i), kNsPerFrame);
        if (i < TPulseReports::kKept) {
            EXPECT_EQ(taken.ns, Ms(1000)) << "report " << i;
        }
    }
    EXPECT_EQ(taken.ns, Ms(1011));
}

} // namespace
