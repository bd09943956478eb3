// A picture painted while a precision-timer handler runs is shown when that
// event's cue is heard; any other is shown at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/timed_sound.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr TColor kGreen = RGB(0, 255, 0);

// A sound service whose cues are heard a fixed time after their event was due.
class TDelayedSound : public TRecordingSoundService {
public:
    explicit TDelayedSound(std::chrono::nanoseconds delay) : delay_(delay) {}
    std::chrono::nanoseconds OutputDelay() const override { return delay_; }

private:
    std::chrono::nanoseconds delay_;
};

class PicturePresentation : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.SetBounds(0, 0, 20, 10);
        // As the window's clock: shown when the cue of the handler painting it is heard.
        box.SetPresentationTime([this] { return timed->PresentationTime(); });
        form.Show();
        Paint(kRed);
        Application->ProcessMessages();
    }

    void HearCuesAfter(std::chrono::nanoseconds delay)
    {
        timed.reset();
        sound = std::make_unique<TDelayedSound>(delay);
        timed = std::make_unique<TTimedSound>(*Application, *sound);
    }

    void Paint(TColor colour)
    {
        box.Canvas().BrushColor = colour;
        box.Canvas().FillRect(0, 0, 20, 10);
    }
    // As a handler of an event due now paints.
    void PaintInHandler(TColor colour)
    {
        timed->SetCurrentEvent(TEventStamp{TGridStamp{}, 1, TMonoClock::now()});
        Paint(colour);
        timed->SetCurrentEvent(std::nullopt);
    }

    TColor Shown() const
    {
        const QRgb p = box.Widget()->grab().toImage().pixel(5, 5);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }

    std::unique_ptr<TSoundService> sound = std::make_unique<TRecordingSoundService>();
    std::unique_ptr<TTimedSound> timed = std::make_unique<TTimedSound>(*Application, *sound);
    TForm form;
    TPaintBox box{&form};
};

} // namespace

TEST_F(PicturePresentation, OutsideAHandlerIsShownAtOnce)
{
    HearCuesAfter(10s);
    Paint(kBlue);
    EXPECT_EQ(Shown(), kBlue);
}

TEST_F(PicturePresentation, InAHandlerIsHeldUntilItsCueIsHeard)
{
    HearCuesAfter(10s);
    PaintInHandler(kBlue);
    Application->ProcessMessages();
    EXPECT_EQ(Shown(), kRed);
    EXPECT_EQ(box.Canvas().Pixel(5, 5), kBlue);  // drawn all the same

    // A later handler's picture, heard sooner, is shown at its own moment.
    HearCuesAfter(150ms);
    PaintInHandler(kGreen);
    const auto giveUp = TMonoClock::now() + 5s;
    while (Shown() != kGreen && TMonoClock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(Shown(), kGreen);
}

TEST_F(PicturePresentation, ChangeOutsideAHandlerSupersedesOneHeldBack)
{
    HearCuesAfter(300ms);
    PaintInHandler(kBlue);
    Paint(kRed);
    Paint(kGreen);
    EXPECT_EQ(Shown(), kGreen);
    const auto until = TMonoClock::now() + 500ms;
    while (TMonoClock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(Shown(), kGreen);
}

// Steps painted closer together than the latency: each is still shown, in
// the order painted, none replaced before it was seen.
class PicturePresentationQueue : public PicturePresentation,
                                 public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(PicturePresentationQueue, EveryStepIsShownInTurnWhateverTheLatency)
{
    HearCuesAfter(GetParam());
    const std::vector<TColor> steps = {kBlue, kGreen, RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};
    std::vector<TColor> seen;
    const auto watch = [&](std::chrono::milliseconds span) {
        const auto until = TMonoClock::now() + span;
        while (TMonoClock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const TColor now = Shown();
            if (now != kRed && (seen.empty() || seen.back() != now))
                seen.push_back(now);
        }
    };
    for (const TColor colour : steps) {
        PaintInHandler(colour);
        watch(250ms);
    }
    watch(GetParam() + 1s);
    EXPECT_EQ(seen, steps);
}

INSTANTIATE_TEST_SUITE_P(Latencies, PicturePresentationQueue, ::testing::Values(500ms, 1500ms));

TEST_F(PicturePresentation, WithoutALatencyInAHandlerIsShownAtOnce)
{
    PaintInHandler(kBlue);
    EXPECT_EQ(Shown(), kBlue);
}
