// The clock in a real (offscreen) window: grabbed from the paint box and the
// panel, repainted on its own, and the paint event's error report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <string>

#include "platform/vcl/graphics.h"
#include "platform/base/messages.h"
#include "tests/support/glyph_model.h"
#include "tests/support/test_support.h"

namespace {

TColor At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

TColor FaceColour()
{
    const QColor c = QApplication::palette().color(QPalette::Button);
    return RGB(c.red(), c.green(), c.blue());
}

class ClockWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The timers would rewrite the clock text while events are processed.
        form.SuperTimer1->SetEnabled(false);
        form.SuperTimer2->SetEnabled(false);
        form.Timer1->SetEnabled(false);
        form.Show();
        Application->ProcessMessages();
    }

    void ShowClock(const std::string& text, bool running, int halfPhase)
    {
        a.DisplayText() = text;
        a.Running() = running;
        a.HalfPhase() = halfPhase;
        a.UpdateDisplay();
        Application->ProcessMessages();
    }

    // Pixels of `image` from (left, top) that differ from the clock showing
    // `digits` with the colon lit, over the 137 x 54 frame.
    static int WrongFramePixels(const QImage& image, int left, int top, const int digits[4])
    {
        int wrong = 0;
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 137; ++x)
                wrong += At(image, left + x, top + y) != glyph_model::FramePixel(digits, true, x, y);
        return wrong;
    }

    TTestServices services;  // before the window, which it outlives
    TForm1 form{services};
    TForm1Access a{form};
};

TEST_F(ClockWindowTest, GrabbedPaintBoxShowsTheFrameUnchangedAtRatioOne)
{
    ShowClock("07:45", true, 1);
    ASSERT_TRUE(form.PaintBox1->Widget()->isVisible());
    const QPixmap grabbed = form.PaintBox1->Widget()->grab();
    ASSERT_DOUBLE_EQ(grabbed.devicePixelRatio(), 1.0);
    const QImage image = grabbed.toImage();
    ASSERT_EQ(image.width(), 139);
    ASSERT_EQ(image.height(), 55);

    const int digits[4] = {0, 7, 4, 5};
    EXPECT_EQ(WrongFramePixels(image, 0, 0, digits), 0);
    int frameDiffers = 0, marginDiffers = 0;
    for (int y = 0; y < 55; ++y)
        for (int x = 0; x < 139; ++x) {
            if (x < 137 && y < 54)
                frameDiffers += At(image, x, y) != a.FrameBitmap().Canvas().Pixel(x, y);
            else
                marginDiffers += At(image, x, y) != FaceColour();
        }
    EXPECT_EQ(frameDiffers, 0);
    EXPECT_EQ(marginDiffers, 0) << "two rightmost columns and bottom row show the panel's face";
}

TEST_F(ClockWindowTest, PanelRepaintedAloneShowsTheClockAtOnce)
{
    ShowClock("07:45", true, 1);
    // A new text that no redraw has composed yet: the panel's repaint must
    // show the kept picture, not wait for (or trigger) a composition.
    a.DisplayText() = "12:34";
    form.Panel2->Widget()->repaint();
    const QImage panel = form.Panel2->Widget()->grab().toImage();
    const int digits[4] = {0, 7, 4, 5};
    EXPECT_EQ(WrongFramePixels(panel, 3, 3, digits), 0);
}

TEST_F(ClockWindowTest, WholeWindowGrabShowsTheClockInThePanel)
{
    ShowClock("05:00", false, 0);
    const QImage window = form.Widget()->grab().toImage();
    const QPoint at = form.PaintBox1->Widget()->mapTo(form.Widget(), QPoint(0, 0));
    EXPECT_EQ(at, QPoint(199, 27));
    const int digits[4] = {0, 5, 0, 0};
    EXPECT_EQ(WrongFramePixels(window, at.x(), at.y(), digits), 0);
}

TEST_F(ClockWindowTest, NonDigitFromThePaintEventIsReportedAndLeavesThePicture)
{
    ShowClock("05:00", false, 0);
    TRecordingReporter& reports = FreshReportRecorder();
    const QImage before = form.PaintBox1->Picture().copy();
    a.DisplayText() = "1x:00";
    form.Widget()->repaint();
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0].caption, "Tockwise");
    EXPECT_EQ(reports.reports[0].text, InvalidIntegerMessage("x") + ".");
    EXPECT_TRUE(form.PaintBox1->Picture() == before);
    const int digits[4] = {0, 5, 0, 0};
    EXPECT_EQ(WrongFramePixels(form.PaintBox1->Widget()->grab().toImage(), 0, 0, digits), 0);
}

// On a high-density screen the paint box paints the picture enlarged by a
// whole factor, every picture pixel a block of screen pixels of its colour.
// The screen's ratio comes from the environment (QT_SCALE_FACTOR); the
// display test runs once more at 1.5, 2 and 3 for this.
TEST_F(ClockWindowTest, PaintedInWholeBlocksAtTheScreensRatio)
{
    ShowClock("07:45", true, 0);
    const QPixmap grabbed = form.PaintBox1->Widget()->grab();
    const double ratio = grabbed.devicePixelRatio();
    const QByteArray wanted = qgetenv("QT_SCALE_FACTOR");
    if (!wanted.isEmpty()) {
        ASSERT_DOUBLE_EQ(ratio, wanted.toDouble()) << "the screen did not take the scale factor";
    }
    const int k = CrispScaleFactor(ratio);
    const QImage image = grabbed.toImage();
    const QImage& picture = form.PaintBox1->Picture();
    ASSERT_GE(image.width(), picture.width() * k);
    ASSERT_GE(image.height(), picture.height() * k);

    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inPicture = x < picture.width() * k && y < picture.height() * k;
            const QRgb want = inPicture ? picture.pixel(x / k, y / k) : QApplication::palette().color(QPalette::Button).rgb();
            wrong += image.pixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0) << "ratio " << ratio << ", factor " << k;
}

} // namespace
