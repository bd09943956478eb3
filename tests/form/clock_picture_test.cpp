// The clock picture composed from the run state, and what a non-digit leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <string>

#include "platform/base/messages.h"
#include "platform/base/sysutils.h"
#include "tests/support/glyph_model.h"
#include "tests/support/test_support.h"

namespace {

using glyph_model::kBackground;
using glyph_model::kLit;
using glyph_model::kUnlit;

TColor FaceColour()
{
    const QColor c = QApplication::palette().color(QPalette::Button);
    return RGB(c.red(), c.green(), c.blue());
}

TColor At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

void Compose(TForm1Access& a, const std::string& text, bool running, int halfPhase)
{
    a.DisplayText() = text;
    a.Running() = running;
    a.HalfPhase() = halfPhase;
    a.UpdateDisplay();
}

struct CompositionCase {
    const char* text;
    bool running;
    int halfPhase;
    int digits[4];
    bool colonLit;
};

class CompositionTest : public ::testing::TestWithParam<CompositionCase> {};

TEST_P(CompositionTest, FrameHoldsTheGlyphsAtTheirPlaces)
{
    const CompositionCase& c = GetParam();
    TTestServices services;
    TForm1 form(services);
    TForm1Access a(form);
    Compose(a, c.text, c.running, c.halfPhase);

    TBitmap& frame = a.FrameBitmap();
    ASSERT_EQ(frame.Width(), 137);
    ASSERT_EQ(frame.Height(), 54);
    int wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 137; ++x) {
            const TColor want = glyph_model::FramePixel(c.digits, c.colonLit, x, y);
            const TColor got = frame.Canvas().Pixel(x, y);
            if (got != want && wrong++ < 5)
                firstWrong += " (" + std::to_string(x) + ", " + std::to_string(y) + "): " + glyph_model::Describe(got) +
                              " instead of " + glyph_model::Describe(want) + ";";
        }
    EXPECT_EQ(wrong, 0) << firstWrong;
}

TEST_P(CompositionTest, PaintBoxShowsTheFrameAtItsTopLeftAndFaceColourBeyond)
{
    const CompositionCase& c = GetParam();
    TTestServices services;
    TForm1 form(services);
    TForm1Access a(form);
    Compose(a, c.text, c.running, c.halfPhase);

    const QImage& picture = form.PaintBox1->Picture();
    ASSERT_EQ(picture.width(), 139);
    ASSERT_EQ(picture.height(), 55);
    int wrong = 0;
    for (int y = 0; y < 55; ++y)
        for (int x = 0; x < 139; ++x) {
            const TColor want = x < 137 && y < 54 ? a.FrameBitmap().Canvas().Pixel(x, y) : FaceColour();
            wrong += At(picture, x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositionTest,
    ::testing::Values(CompositionCase{"07:45", true, 1, {0, 7, 4, 5}, true},   // running, first half: lit
                      CompositionCase{"07:45", true, 0, {0, 7, 4, 5}, false},  // running, second half: dim
                      CompositionCase{"05:00", false, 0, {0, 5, 0, 0}, true},  // idle: always lit
                      CompositionCase{"05:00", false, 1, {0, 5, 0, 0}, true},
                      CompositionCase{"12:38", true, 1, {1, 2, 3, 8}, true},
                      CompositionCase{"60:00", false, 0, {6, 0, 0, 0}, true},
                      CompositionCase{"96:13", true, 0, {9, 6, 1, 3}, false},
                      CompositionCase{"07x45", true, 1, {0, 7, 4, 5}, true}));  // the third character is never read

// Named pixels of "07:45", running, colon lit: each glyph's outermost lit or
// unlit column and row next to the background just outside it, and the margins.
struct NamedPixel {
    int x, y;
    TColor colour;
};

TEST(CompositionPixels, GlyphEdgesAndMarginsOf0745)
{
    TTestServices services;
    TForm1 form(services);
    TForm1Access a(form);
    Compose(a, "07:45", true, 1);
    const NamedPixel pixels[] = {
        // "0" at x 5: upper-left bar from column 1, upper-right bar to column 28, top bar row 1, bottom bar row 42.
        {5, 12, kBackground}, {6, 12, kLit}, {33, 12, kLit}, {34, 12, kBackground},
        {12, 5, kBackground}, {12, 6, kLit}, {12, 47, kLit}, {12, 48, kBackground},
        // "7" at x 35: upper-left and bottom bars off.
        {35, 12, kBackground}, {36, 12, kUnlit}, {63, 12, kLit}, {64, 12, kBackground},
        {42, 5, kBackground}, {42, 6, kLit}, {42, 47, kUnlit}, {42, 48, kBackground},
        // Lit colon at x 65: squares over columns 66 to 70, rows 17 to 21 and 32 to 36.
        {65, 17, kBackground}, {66, 17, kLit}, {70, 21, kLit}, {71, 21, kBackground},
        {66, 16, kBackground}, {66, 22, kBackground}, {66, 32, kLit}, {70, 36, kLit}, {66, 37, kBackground},
        // "4" at x 72: top and bottom bars off.
        {72, 12, kBackground}, {73, 12, kLit}, {100, 12, kLit}, {101, 12, kBackground},
        {79, 5, kBackground}, {79, 6, kUnlit}, {79, 47, kUnlit}, {79, 48, kBackground},
        // "5" at x 102: upper-right bar off.
        {102, 12, kBackground}, {103, 12, kLit}, {130, 12, kUnlit}, {131, 12, kBackground},
        {109, 5, kBackground}, {109, 6, kLit}, {109, 47, kLit}, {109, 48, kBackground},
        // Glyph corners and the frame's corners.
        {5, 5, kBackground}, {34, 48, kBackground}, {131, 48, kBackground},
        {0, 0, kBackground}, {136, 0, kBackground}, {0, 53, kBackground}, {136, 53, kBackground},
    };
    for (const NamedPixel& p : pixels)
        EXPECT_EQ(glyph_model::Describe(a.FrameBitmap().Canvas().Pixel(p.x, p.y)), glyph_model::Describe(p.colour))
            << "at (" << p.x << ", " << p.y << ")";

    // Five pixels of background on every side of the glyphs.
    int wrong = 0;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 137; ++x)
            if ((x < 5 || x >= 132 || y < 5 || y >= 49) && a.FrameBitmap().Canvas().Pixel(x, y) != kBackground)
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST(CompositionPixels, FormPaintComposesTheClock)
{
    TTestServices services;
    TForm1 form(services);
    TForm1Access a(form);
    a.DisplayText() = "07:45";
    a.Running() = true;
    a.HalfPhase() = 0;
    form.FormPaint(&form);
    const int digits[4] = {0, 7, 4, 5};
    EXPECT_EQ(At(form.PaintBox1->Picture(), 66, 17), glyph_model::FramePixel(digits, false, 66, 17));
    EXPECT_EQ(At(form.PaintBox1->Picture(), 66, 17), kUnlit);
    EXPECT_EQ(At(form.PaintBox1->Picture(), 12, 6), kLit);
}

// A text whose character 1, 2, 4 or 5 is not a digit (or is missing) stops
// the composition with the conversion error; the paint box keeps its picture.
struct BadText {
    const char* text;
    const char* failing;  // the one-character text whose conversion fails
};

class NonDigitTest : public ::testing::TestWithParam<BadText> {};

TEST_P(NonDigitTest, LeavesThePreviousPicture)
{
    const BadText& c = GetParam();
    TTestServices services;
    TForm1 form(services);
    TForm1Access a(form);
    Compose(a, "05:00", false, 0);
    const QImage before = form.PaintBox1->Picture().copy();

    a.DisplayText() = c.text;
    try {
        a.UpdateDisplay();
        FAIL() << "no conversion error for \"" << c.text << "\"";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), InvalidIntegerMessage(c.failing));
    }
    EXPECT_TRUE(form.PaintBox1->Picture() == before);

    // The next good text shows again.
    Compose(a, "17:29", true, 1);
    EXPECT_FALSE(form.PaintBox1->Picture() == before);
    const int digits[4] = {1, 7, 2, 9};
    EXPECT_EQ(At(form.PaintBox1->Picture(), 12, 6), glyph_model::FramePixel(digits, true, 12, 6));
}

INSTANTIATE_TEST_SUITE_P(Cases, NonDigitTest,
                         ::testing::Values(BadText{"1x:00", "x"}, BadText{"x5:00", "x"}, BadText{"05:0x", "x"},
                                           BadText{"05:x0", "x"}, BadText{" 5:00", " "}, BadText{"+5:00", "+"},
                                           BadText{"05:$0", "$"}, BadText{"105:00", ":"},
                                           // Missing characters, as before the window's creation event.
                                           BadText{"", ""}, BadText{"0", ""}, BadText{"05:", ""},
                                           BadText{"05:0", ""}));

TEST(CompositionRedraw, UnchangedClockSchedulesNoRepaint)
{
    TTestServices services;
    TForm1 form(services);
    TForm1Access a(form);
    Compose(a, "05:00", false, 0);
    const qint64 key = form.PaintBox1->Picture().cacheKey();
    Compose(a, "05:00", false, 0);
    EXPECT_EQ(form.PaintBox1->Picture().cacheKey(), key) << "the same clock was written again";
    Compose(a, "05:01", false, 0);
    EXPECT_NE(form.PaintBox1->Picture().cacheKey(), key);
}

} // namespace
