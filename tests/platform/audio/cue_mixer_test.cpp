// The cue mixer rendered directly, callback by callback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/audio_cue_mixer.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 512;

TCueSamplesPtr Ramp(int length)
{
    auto cue = std::make_shared<TCueSamples>();
    cue->rate = kRate;
    for (int i = 0; i < length; ++i)
        cue->samples.push_back(0.1f + 0.8f * float(i) / float(length));
    return cue;
}

TCueSamplesPtr Constant(int length, float value)
{
    auto cue = std::make_shared<TCueSamples>();
    cue->rate = kRate;
    cue->samples.assign(std::size_t(length), value);
    return cue;
}

// Drives the mixer as the audio thread would: one buffer per call, and keeps
// every frame rendered (first channel).
class TMixerRun {
public:
    explicit TMixerRun(int channels = 1) : channels_(channels) {}

    // The frame `seconds` into the stream.
    static std::int64_t At(double seconds) { return std::llround(seconds * kRate); }

    void RenderBuffers(int count)
    {
        std::vector<float> buffer(std::size_t(kBuffer * channels_), -9.0f);
        for (int b = 0; b < count; ++b) {
            mixer.Render(buffer.data(), kBuffer, channels_, std::int64_t(callbacks_) * kBuffer);
            ++callbacks_;
            for (int i = 0; i < kBuffer; ++i) {
                for (int c = 1; c < channels_; ++c)
                    ASSERT_EQ(buffer[std::size_t(i * channels_ + c)], buffer[std::size_t(i * channels_)]);
                output.push_back(buffer[std::size_t(i * channels_)]);
            }
        }
    }

    TCueMixer mixer{kRate};
    std::vector<float> output;

private:
    int channels_;
    int callbacks_ = 0;
};

// The frames at which the output is not silent.
std::pair<std::size_t, std::size_t> SoundingRange(const std::vector<float>& output)
{
    std::size_t first = output.size(), last = 0;
    for (std::size_t i = 0; i < output.size(); ++i)
        if (output[i] != 0.0f) {
            first = std::min(first, i);
            last = i;
        }
    return {first, last};
}

} // namespace

struct TPlacementCase {
    double startSeconds;  // into the stream
    int channels;
};

void PrintTo(const TPlacementCase& c, std::ostream* os)
{
    *os << "from " << c.startSeconds << " s, " << c.channels << " ch";
}

class CueMixerPlacement : public ::testing::TestWithParam<TPlacementCase> {};

TEST_P(CueMixerPlacement, WritesTheCueAtItsFrameAndNowhereElse)
{
    const TPlacementCase c = GetParam();
    TMixerRun run(c.channels);
    const auto cue = Ramp(700);
    run.RenderBuffers(1);
    ASSERT_TRUE(run.mixer.Submit(cue, run.At(c.startSeconds)));
    run.RenderBuffers(int((c.startSeconds + 0.1) * kRate / kBuffer) + 3);

    const auto start = std::size_t(run.At(c.startSeconds));
    for (std::size_t i = 0; i < run.output.size(); ++i) {
        const float expected = i >= start && i < start + cue->samples.size() ? cue->samples[i - start] : 0.0f;
        ASSERT_EQ(run.output[i], expected) << "frame " << i << ", cue from " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CueMixerPlacement,
                         ::testing::Values(TPlacementCase{0.0107, 1}, TPlacementCase{0.2123, 1},
                                           TPlacementCase{0.7, 2}, TPlacementCase{1.43456, 1},
                                           TPlacementCase{0.97777, 2}));

TEST(CueMixer, CueWithoutDueTimeStartsWithTheNextBuffer)
{
    TMixerRun run;
    run.RenderBuffers(3);
    ASSERT_TRUE(run.mixer.Submit(Ramp(100), std::nullopt));
    run.RenderBuffers(2);
    const auto [first, last] = SoundingRange(run.output);
    EXPECT_EQ(first, std::size_t(3 * kBuffer));
    EXPECT_EQ(last, std::size_t(3 * kBuffer + 99));
}

TEST(CueMixer, CueWhoseFrameHasGoneByStartsAtTheBufferStart)
{
    TMixerRun run;
    run.RenderBuffers(200);  // 2.1 s
    ASSERT_TRUE(run.mixer.Submit(Ramp(100), run.At(0.5)));  // its frame went by a second ago
    run.RenderBuffers(1);
    const auto [first, last] = SoundingRange(run.output);
    EXPECT_EQ(first, std::size_t(200 * kBuffer));
    EXPECT_EQ(last, std::size_t(200 * kBuffer + 99));
    EXPECT_EQ(run.mixer.LateStarts(), 1);
}

TEST(CueMixer, NewCueCutsTheOneStillSoundingAtItsOwnFirstFrame)
{
    TMixerRun run;
    run.RenderBuffers(1);
    ASSERT_TRUE(run.mixer.Submit(Constant(20000, 0.5f), run.At(0.2)));
    ASSERT_TRUE(run.mixer.Submit(Constant(1000, 0.25f), run.At(0.3)));
    run.RenderBuffers(40);

    const auto firstStart = std::size_t(0.2 * kRate);
    const auto cut = std::size_t(0.3 * kRate);
    const auto fade = std::size_t(TCueMixer::FadeFrames(kRate));
    EXPECT_EQ(run.output[firstStart - 1], 0.0f);
    for (std::size_t i = firstStart; i < cut; ++i)
        ASSERT_EQ(run.output[i], 0.5f) << i;
    // A short fade of the old cue under the new one, then the new one alone.
    for (std::size_t i = cut; i < cut + fade; ++i) {
        ASSERT_GT(run.output[i], 0.25f) << i;
        if (i > cut) {
            ASSERT_LT(run.output[i], run.output[i - 1]) << i;
        }
    }
    for (std::size_t i = cut + fade; i < cut + 1000; ++i)
        ASSERT_EQ(run.output[i], 0.25f) << i;
    for (std::size_t i = cut + 1000; i < run.output.size(); ++i)
        ASSERT_EQ(run.output[i], 0.0f) << i;
}

TEST(CueMixer, NewestCueWinsOverOneWaitingToStartLater)
{
    TMixerRun run;
    run.RenderBuffers(1);
    ASSERT_TRUE(run.mixer.Submit(Constant(100, 0.5f), run.At(0.7)));
    ASSERT_TRUE(run.mixer.Submit(Constant(100, 0.25f), run.At(0.5)));
    run.RenderBuffers(100);
    const auto [first, last] = SoundingRange(run.output);
    EXPECT_EQ(first, std::size_t(0.5 * kRate));
    EXPECT_EQ(last, first + 99);
    EXPECT_EQ(run.output[first], 0.25f);
}

TEST(CueMixer, SamplesAreFreedOnlyAfterTheAudioSideLetGoOfThem)
{
    TMixerRun run;
    run.RenderBuffers(1);
    auto cue = Constant(3000, 0.5f);
    const std::weak_ptr<const TCueSamples> watch = cue;
    ASSERT_TRUE(run.mixer.Submit(std::move(cue), std::nullopt));
    run.RenderBuffers(2);  // playing
    run.mixer.ReleaseUnused();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(run.mixer.Held(), 1u);
    run.RenderBuffers(6);  // done
    run.mixer.ReleaseUnused();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(run.mixer.Held(), 0u);
}

TEST(CueMixer, FullExchangeDropsTheCueInsteadOfWaiting)
{
    TMixerRun run;
    run.RenderBuffers(1);
    int accepted = 0;
    for (int i = 0; i < 100; ++i)
        accepted += run.mixer.Submit(Constant(10, 0.5f), std::nullopt) ? 1 : 0;
    EXPECT_EQ(accepted, 32);
    run.RenderBuffers(1);
    EXPECT_TRUE(run.mixer.Submit(Constant(10, 0.5f), std::nullopt));
}

// The GUI side keeps the samples of every cue handed over since the oldest
// the audio side still reads: a prediction far ahead keeps them all. Past
// its fixed room the mixer refuses a cue rather than grow (which would
// allocate under a sound server's lock).
TEST(CueMixer, HoldsNoMoreSamplesThanItsRoomAndRefusesACueRatherThanGrow)
{
    TMixerRun run;
    run.RenderBuffers(1);
    const int timer = 0;
    ASSERT_TRUE(run.mixer.Predict(Constant(10, 0.5f), run.At(60.0), &timer));
    int accepted = 0;
    for (std::size_t i = 0; i < TCueMixer::kMaxHeld + 20; ++i) {
        accepted += run.mixer.Submit(Constant(10, 0.5f), std::nullopt) ? 1 : 0;
        run.RenderBuffers(1);  // taken: the exchange never fills
        run.mixer.ReleaseUnused();
    }
    EXPECT_EQ(run.mixer.Held(), TCueMixer::kMaxHeld);
    EXPECT_EQ(accepted, int(TCueMixer::kMaxHeld) - 1);
    // Once the prediction is withdrawn, all of it is let go of and cues are taken again.
    ASSERT_TRUE(run.mixer.Withdraw(&timer, 0));
    run.RenderBuffers(1);
    run.mixer.ReleaseUnused();
    EXPECT_EQ(run.mixer.Held(), 0u);
    EXPECT_TRUE(run.mixer.Submit(Constant(10, 0.5f), std::nullopt));
}

TEST(CueMixer, WithdrawnCuesOfASourceDoNotSoundAndOthersDo)
{
    const int beat = 0, signal = 0;
    TMixerRun run;
    run.RenderBuffers(1);
    ASSERT_TRUE(run.mixer.Submit(Constant(100, 0.5f), run.At(0.1), &beat));
    ASSERT_TRUE(run.mixer.Submit(Constant(100, 0.5f), run.At(0.4), &beat));
    ASSERT_TRUE(run.mixer.Submit(Constant(100, 0.25f), run.At(0.6), &signal));
    run.RenderBuffers(20);  // past the first
    ASSERT_TRUE(run.mixer.Withdraw(&beat, 0));
    run.RenderBuffers(60);

    const auto sounding = [&](double seconds) { return run.output[std::size_t(run.At(seconds))] != 0.0f; };
    EXPECT_TRUE(sounding(0.1));   // heard before it was withdrawn
    EXPECT_FALSE(sounding(0.4));  // withdrawn
    EXPECT_TRUE(sounding(0.6));   // another source's
    EXPECT_EQ(run.output[std::size_t(run.At(0.6))], 0.25f);
}

// As PulseAudio lets queued frames be replaced: frames rendered again from
// a frame already rendered are the same, but for a cue withdrawn from there.
TEST(CueMixer, FramesRenderedAgainAreAsBeforeButForWhatWasWithdrawn)
{
    const int beat = 0;
    constexpr int kQueue = 12000;
    TCueMixer mixer(kRate, kQueue);
    std::vector<float> first(std::size_t(2 * kQueue));
    mixer.Render(first.data(), kQueue, 1, 0);
    ASSERT_TRUE(mixer.Submit(Ramp(6000), kQueue + 1000, &beat));   // sounds across the rewrite
    ASSERT_TRUE(mixer.Submit(Ramp(3000), kQueue + 9000, &beat));   // starts after it: withdrawn
    mixer.Render(first.data() + kQueue, kQueue, 1, kQueue);

    const std::int64_t from = kQueue + 4000;
    std::vector<float> again(first.begin(), first.end());
    ASSERT_TRUE(mixer.Withdraw(&beat, from));
    mixer.RenderAgain(again.data() + from, int(2 * kQueue - from), 1, from);

    for (std::int64_t f = 0; f < kQueue + 9000; ++f)
        ASSERT_EQ(again[std::size_t(f)], first[std::size_t(f)]) << f;
    EXPECT_NE(first[std::size_t(kQueue + 9000)], 0.0f);
    for (std::int64_t f = kQueue + 9000; f < 2 * kQueue; ++f)
        ASSERT_EQ(again[std::size_t(f)], 0.0f) << f;
}

// A timer's next cue put on the output ahead of its handler, and the
// handler's decision on it, case by case.
struct TDecisionCase {
    const char* what;
    bool decide;            // the handler decides at all
    bool decideInTime;      // before the prediction's frame is rendered
    float decidedValue;     // 0: silence
    float expectedAtFrame;  // what sounds on the predicted frame
};

void PrintTo(const TDecisionCase& c, std::ostream* os) { *os << c.what; }

class CueMixerPrediction : public ::testing::TestWithParam<TDecisionCase> {};

TEST_P(CueMixerPrediction, TheHandlersDecisionReplacesThePredictionWhileItCan)
{
    const TDecisionCase& c = GetParam();
    const int beat = 0, signal = 0;
    TMixerRun run;
    run.RenderBuffers(1);
    ASSERT_TRUE(run.mixer.Predict(Constant(100, 0.5f), run.At(0.3), &beat));
    // Another timer's cue, asked for after the prediction but starting
    // before it, does not cut it off.
    ASSERT_TRUE(run.mixer.Submit(Constant(2400, 0.125f), run.At(0.1), &signal));
    const int buffersBeforeIt = int(run.At(0.3) / kBuffer);
    run.RenderBuffers(c.decideInTime ? buffersBeforeIt - 2 : buffersBeforeIt + 2);
    if (c.decide) {
        TCueSamplesPtr decided = c.decidedValue != 0.0f ? Constant(100, c.decidedValue) : nullptr;
        ASSERT_TRUE(run.mixer.Decide(std::move(decided), run.At(0.3), &beat));
    }
    run.RenderBuffers(40);

    EXPECT_EQ(run.output[std::size_t(run.At(0.3) + 60)], c.expectedAtFrame);  // past the fade
    // Nothing of the beat's sounds anywhere else (a late decision is not
    // played late).
    for (std::size_t f = std::size_t(run.At(0.3) + 100); f < run.output.size(); ++f)
        ASSERT_EQ(run.output[f], 0.0f) << f;
    EXPECT_EQ(run.mixer.LateDecisions(), c.decide && !c.decideInTime && c.decidedValue != 0.5f ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, CueMixerPrediction,
    ::testing::Values(TDecisionCase{"no decision: the prediction sounds", false, true, 0.0f, 0.5f},
                      TDecisionCase{"confirmed in time", true, true, 0.5f, 0.5f},
                      TDecisionCase{"another cue in time", true, true, 0.25f, 0.25f},
                      TDecisionCase{"silence in time", true, true, 0.0f, 0.0f},
                      TDecisionCase{"another cue too late: the prediction stands", true, false, 0.25f, 0.5f},
                      TDecisionCase{"silence too late: the prediction stands", true, false, 0.0f, 0.5f}));

// As PulseAudio lets queued frames be replaced: a decision on a prediction
// already rendered, but on frames asked for again, replaces it there.
TEST(CueMixer, ADecisionOnFramesRenderedAgainReplacesThePrediction)
{
    const int beat = 0;
    constexpr int kQueue = 12000;
    TCueMixer mixer(kRate, kQueue);
    std::vector<float> out(std::size_t(2 * kQueue));
    ASSERT_TRUE(mixer.Predict(Constant(100, 0.5f), kQueue + 3000, &beat));
    mixer.Render(out.data(), 2 * kQueue, 1, 0);
    ASSERT_EQ(out[std::size_t(kQueue + 3000)], 0.5f);

    ASSERT_TRUE(mixer.Decide(Constant(100, 0.25f), kQueue + 3000, &beat));
    mixer.RenderAgain(out.data() + kQueue, kQueue, 1, kQueue);
    EXPECT_EQ(out[std::size_t(kQueue + 3000)], 0.25f);
    EXPECT_EQ(mixer.LateDecisions(), 0);
}

// Frames rendered again from a point before, inside or after a cue, or
// before the cue it cut: each cue is read from its own first sample, so the
// frames come out as they did the first time, to the sample, and none reads
// outside a cue's samples (the sanitizers' build checks that).
struct TRewriteCase {
    const char* what;
    std::int64_t from;    // the first frame rendered again
    int frames;           // how many
    bool insideKept;      // within the frames the mixer keeps
};

void PrintTo(const TRewriteCase& c, std::ostream* os) { *os << c.what; }

class CueMixerRewrite : public ::testing::TestWithParam<TRewriteCase> {};

constexpr int kRewriteQueue = 12000;
constexpr std::int64_t kFirstCue = 13000;   // 2000 frames long, cut by the second
constexpr std::int64_t kSecondCue = 14500;  // 3000 frames long

TEST_P(CueMixerRewrite, FramesRenderedAgainAreTheSameWhereverTheyStart)
{
    const TRewriteCase& c = GetParam();
    const int beat = 0;
    TCueMixer mixer(kRate, kRewriteQueue);
    std::vector<float> first(std::size_t(2 * kRewriteQueue));
    mixer.Render(first.data(), kRewriteQueue, 1, 0);
    ASSERT_TRUE(mixer.Submit(Ramp(2000), kFirstCue, &beat));
    ASSERT_TRUE(mixer.Submit(Ramp(3000), kSecondCue, &beat));
    mixer.Render(first.data() + kRewriteQueue, kRewriteQueue, 1, kRewriteQueue);

    EXPECT_EQ(mixer.KeptFrom(), kRewriteQueue);
    std::vector<float> again(std::size_t(c.frames), -2.0f);
    mixer.RenderAgain(again.data(), c.frames, 1, c.from);
    for (int i = 0; i < c.frames; ++i) {
        // Frames never asked for before hold nothing but silence here.
        const std::int64_t f = c.from + i;
        ASSERT_EQ(again[std::size_t(i)], f < std::int64_t(first.size()) ? first[std::size_t(f)] : 0.0f) << f;
    }
    EXPECT_EQ(mixer.RewritesOutsideKept(), c.insideKept ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    RewritePoints, CueMixerRewrite,
    ::testing::Values(TRewriteCase{"from the first kept frame, before both cues", kRewriteQueue, 12000, true},
                      TRewriteCase{"from the frame the first cue starts on", kFirstCue, 11000, true},
                      TRewriteCase{"from inside the first cue", kFirstCue + 700, 10300, true},
                      TRewriteCase{"from the second cue's fade over the first", kSecondCue + 10, 9490, true},
                      TRewriteCase{"from after both cues have ended", kSecondCue + 5000, 4500, true},
                      TRewriteCase{"a few frames ending before the second cue", kFirstCue + 100, 50, true},
                      TRewriteCase{"past the frames asked for", kSecondCue, 9500 + 512, false}));

