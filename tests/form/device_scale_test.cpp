// The clock on screens of any device pixel ratio: it fills its box and stays
// crisp, every picture pixel a block of whole screen pixels of its exact
// colour, edges snapped to the nearest screen pixel; at whole ratios exactly
// the whole-factor enlargement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <cmath>

#include "platform/vcl/graphics.h"
#include "tests/support/glyph_model.h"
#include "tests/support/picture_pattern.h"
#include "tests/support/test_support.h"

namespace {

// The screen pixel at which picture pixel i begins: i x ratio, rounded.
int Edge(int i, double ratio) { return int(std::lround(i * ratio)); }

// The picture pixel that screen pixel `device` shows.
int PictureIndex(int device, double ratio)
{
    int i = int(device / ratio);
    while (Edge(i + 1, ratio) <= device)
        ++i;
    while (i > 0 && Edge(i, ratio) > device)
        --i;
    return i;
}

class DeviceScaledTest : public ::testing::TestWithParam<double> {};

TEST_P(DeviceScaledTest, EveryPixelBecomesASnappedBlockOfItsColour)
{
    const double ratio = GetParam();
    const QImage picture = Pattern(139, 55);
    const QImage scaled = DeviceScaled(picture, ratio);
    EXPECT_EQ(scaled.width(), Edge(139, ratio));
    EXPECT_EQ(scaled.height(), Edge(55, ratio));
    EXPECT_DOUBLE_EQ(scaled.devicePixelRatio(), ratio);
    int wrong = 0;
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x)
            wrong += scaled.pixel(x, y) != picture.pixel(PictureIndex(x, ratio), PictureIndex(y, ratio));
    EXPECT_EQ(wrong, 0);
    // No pixel stretches by more than one screen pixel.
    for (int i = 0; i < 139; ++i) {
        const int width = Edge(i + 1, ratio) - Edge(i, ratio);
        EXPECT_LE(std::abs(width - ratio), 1.0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, DeviceScaledTest, ::testing::Values(1.0, 1.25, 1.5, 1.75, 2.0, 3.0));

class DeviceScaledWholeTest : public ::testing::TestWithParam<double> {};

TEST_P(DeviceScaledWholeTest, GivesTheWholeFactorEnlargement)
{
    const QImage picture = Pattern(139, 55);
    const QImage scaled = DeviceScaled(picture, GetParam());
    EXPECT_EQ(scaled.width(), 139 * int(GetParam()));
    EXPECT_TRUE(scaled == CrispScaled(picture, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Ratios, DeviceScaledWholeTest, ::testing::Values(1.0, 2.0, 3.0));

TColor At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// The paint box in a real window, grabbed at the screen's ratio: it comes
// from the environment (QT_SCALE_FACTOR); the display tests run this once
// for each of 1, 1.25, 1.5, 1.75, 2 and 3.
TEST(ClockOnScreenTest, FillsItsBoxCrisplyAtTheScreensRatio)
{
    FreshReportRecorder();
    TTestServices services;
    TForm1 form(services);
    form.SuperTimer1->SetEnabled(false);
    form.SuperTimer2->SetEnabled(false);
    form.Timer1->SetEnabled(false);
    form.Show();
    Application->ProcessMessages();
    TForm1Access a(form);
    a.DisplayText() = "07:45";
    a.Running() = true;
    a.HalfPhase() = 1;
    a.UpdateDisplay();
    Application->ProcessMessages();

    const QPixmap grabbed = form.PaintBox1->Widget()->grab();
    const double ratio = grabbed.devicePixelRatio();
    const QByteArray wanted = qgetenv("QT_SCALE_FACTOR");
    if (!wanted.isEmpty()) {
        ASSERT_DOUBLE_EQ(ratio, wanted.toDouble()) << "the screen did not take the scale factor";
    }
    const QImage image = grabbed.toImage();
    // The clock's frame (137 x 54) covers as many screen pixels as its box
    // allows: its size times the ratio, rounded.
    ASSERT_GE(image.width(), Edge(139, ratio));
    ASSERT_GE(image.height(), Edge(55, ratio));

    const int digits[4] = {0, 7, 4, 5};
    const QColor faceColour = QApplication::palette().color(QPalette::Button);
    const TColor face = RGB(faceColour.red(), faceColour.green(), faceColour.blue());
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int px = PictureIndex(x, ratio), py = PictureIndex(y, ratio);
            const TColor want = px < 137 && py < 54 ? glyph_model::FramePixel(digits, true, px, py) : face;
            wrong += At(image, x, y) != want;
        }
    EXPECT_EQ(wrong, 0) << "ratio " << ratio;
}

} // namespace
