// The canvas operations the clock is drawn with: exact, clipped, and quiet
// when nothing changes.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "platform/vcl/graphics.h"

namespace {

// The three colours differ from each other, so each pixel maps to one letter, and a blended or
// wrong colour shows up as a question mark.
constexpr TColor kPen = RGB(1, 2, 3);
constexpr TColor kBrush = RGB(200, 100, 50);
constexpr TColor kWhite = RGB(255, 255, 255);

// The image as rows of letters: P pen, B brush, . white, ? anything else.
std::string Rows(const TBitmap& b)
{
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const TColor c = b.Canvas().Pixel(x, y);
            s += c == kPen ? 'P' : c == kBrush ? 'B' : c == kWhite ? '.' : '?';
        }
        s += '\n';
    }
    return s;
}

// The second corner is exclusive: 1, 0, 5, 4 covers columns 1 to 4 and rows 0 to 3.
struct RectangleCase {
    int x1, y1, x2, y2;
    const char* rows;
};

class RectangleTest : public ::testing::TestWithParam<RectangleCase> {};

TEST_P(RectangleTest, OutlineInPenFilledWithBrushClipped)
{
    const RectangleCase& c = GetParam();
    TBitmap b;
    // The expected rows count on a newly sized bitmap being white.
    b.SetSize(6, 4);
    b.Canvas().PenColor = kPen;
    b.Canvas().BrushColor = kBrush;
    b.Canvas().Rectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Rows(b), c.rows);
}

// The outline belongs to the full rectangle, not to its visible part. For 0, 0, 8, 9 the right
// edge would be column 7 and the bottom edge row 8, both outside the 6 by 4 bitmap, so the brush
// runs up to the border. A rectangle one pixel wide or high is pen only, and one with equal x
// values draws nothing.
INSTANTIATE_TEST_SUITE_P(Cases, RectangleTest,
                         ::testing::Values(RectangleCase{1, 0, 5, 4, ".PPPP.\n.PBBP.\n.PBBP.\n.PPPP.\n"},
                                           RectangleCase{0, 0, 8, 9, "PPPPPP\nPBBBBB\nPBBBBB\nPBBBBB\n"},
                                           RectangleCase{-1, -1, 3, 2, "BBP...\nPPP...\n......\n......\n"},
                                           RectangleCase{2, 1, 3, 2, "......\n..P...\n......\n......\n"},
                                           RectangleCase{2, 1, 4, 2, "......\n..PP..\n......\n......\n"},
                                           RectangleCase{3, 1, 3, 3, "......\n......\n......\n......\n"}));

TEST(CanvasTest, FillRectUsesTheBrushOnly)
{
    TBitmap b;
    b.SetSize(5, 3);
    b.Canvas().PenColor = kPen;
    b.Canvas().BrushColor = kBrush;
    // Columns 1 to 8 are asked for and 1 to 4 exist; the row range 1 to 2 is row 1 alone. The pen
    // colour is set only to show that it is not used.
    b.Canvas().FillRect(1, 1, 9, 2);
    EXPECT_EQ(Rows(b), ".....\n.BBBB\n.....\n");
}

struct DrawCase {
    int x, y;
    const char* rows;
};

class DrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawTest, CopiesUnscaledAndClipped)
{
    const DrawCase& c = GetParam();
    TBitmap source;
    source.SetSize(3, 2);
    source.Canvas().BrushColor = kBrush;
    source.Canvas().FillRect(0, 0, 3, 2);
    // One corner in another colour shows which part of the source arrives where.
    source.Canvas().SetPixel(0, 0, kPen);
    TBitmap target;
    target.SetSize(5, 3);
    target.Canvas().Draw(c.x, c.y, source);
    EXPECT_EQ(Rows(target), c.rows);
}

// At -1, -1 the source pixels (1,1) and (2,1) land on (0,0) and (1,0), and the pen corner falls
// outside. At 5, 0 the whole source lies to the right of the target.
INSTANTIATE_TEST_SUITE_P(Cases, DrawTest,
                         ::testing::Values(DrawCase{1, 1, ".....\n.PBB.\n.BBB.\n"},
                                           DrawCase{-1, -1, "BB...\n.....\n.....\n"},
                                           DrawCase{3, 2, ".....\n.....\n...PB\n"},
                                           DrawCase{5, 0, ".....\n.....\n.....\n"}));

TEST(CanvasTest, ChangedRunsOnlyWhenAPixelReallyChanged)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    int changes = 0, prepares = 0;
    // The canvas draws straight into the test's image. The first callback counts real changes and
    // the second counts preparations.
    TCanvas canvas(&image, [&] { ++changes; }, [&] { ++prepares; });
    canvas.BrushColor = kBrush;
    canvas.FillRect(0, 0, 2, 2);
    EXPECT_EQ(changes, 1);
    canvas.FillRect(0, 0, 2, 2);
    EXPECT_EQ(changes, 1) << "same pixels again";
    canvas.SetPixel(3, 3, kWhite);
    EXPECT_EQ(changes, 1) << "already white";
    canvas.SetPixel(9, 9, kPen);
    EXPECT_EQ(changes, 1) << "outside";
    canvas.SetPixel(3, 3, kPen);
    EXPECT_EQ(changes, 2);

    // This bitmap is built to match the image pixel for pixel, so the first Draw from it changes
    // nothing.
    TBitmap copyOf;
    copyOf.SetSize(4, 4);
    copyOf.Canvas().Draw(0, 0, TBitmap());  // an empty bitmap draws nothing
    // A deep copy, needed because the drawing below alters the image itself.
    const QImage before = image.copy();
    copyOf.Canvas().BrushColor = kBrush;
    copyOf.Canvas().FillRect(0, 0, 2, 2);
    copyOf.Canvas().SetPixel(3, 3, kPen);
    canvas.Draw(0, 0, copyOf);
    EXPECT_EQ(changes, 2) << "the same pixels as the image";
    // One differing pixel is enough to make the next Draw count as a change.
    copyOf.Canvas().SetPixel(2, 2, kPen);
    canvas.Draw(0, 0, copyOf);
    EXPECT_EQ(changes, 3);
    canvas.Draw(0, 0, copyOf);
    EXPECT_EQ(changes, 3) << "the same picture drawn again";
    EXPECT_FALSE(image == before);
    // Two FillRect, three SetPixel and three Draw calls make eight, including those that changed
    // nothing and the one outside the image.
    EXPECT_EQ(prepares, 8) << "every drawing call prepares the target";
}

TEST(CanvasTest, BitmapDrawnOntoItselfReadsTheOldPixels)
{
    TBitmap b;
    b.SetSize(3, 1);
    b.Canvas().SetPixel(0, 0, kPen);
    // The old pixels P, white, white move one column to the right, giving PP and white. Reading
    // pixels already overwritten would carry the P on into the last column.
    b.Canvas().Draw(1, 0, b);
    EXPECT_EQ(Rows(b), "PP.\n");
}

} // namespace
