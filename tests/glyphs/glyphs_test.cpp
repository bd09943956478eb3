// Every glyph, pixel for pixel, against the glyph table written out in the test.
#include <gtest/gtest.h>

#include <string>

#include "glyphs/glyph_builder.h"
#include "tests/support/glyph_model.h"

namespace {

// Index in the glyph set: 0-9 the digits, 10 the dim colon, 11 the lit colon.
class GlyphTest : public ::testing::TestWithParam<int> {};

TColor Expected(int index, int column, int row)
{
    if (index < 10)
        return glyph_model::DigitPixel(index, column, row);
    return glyph_model::ColonPixel(index == 11, column, row);
}

TEST_P(GlyphTest, EveryPixelMatchesTheTable)
{
    const int index = GetParam();
    const TClockGlyphs glyphs = BuildClockGlyphs();
    TBitmap& glyph = *glyphs.at(index);
    ASSERT_EQ(glyph.Width(), index < 10 ? 30 : 7);
    ASSERT_EQ(glyph.Height(), 44);

    int wrong = 0;
    std::string firstWrong;
    for (int row = 0; row < 44; ++row)
        for (int column = 0; column < glyph.Width(); ++column) {
            const TColor want = Expected(index, column, row);
            const TColor got = glyph.Canvas().Pixel(column, row);
            if (got != want && wrong++ < 5)
                firstWrong += " (column " + std::to_string(column) + ", row " + std::to_string(row) + "): " +
                              glyph_model::Describe(got) + " instead of " + glyph_model::Describe(want) + ";";
        }
    EXPECT_EQ(wrong, 0) << "glyph " << index << ":" << firstWrong;
}

INSTANTIATE_TEST_SUITE_P(AllTwelve, GlyphTest, ::testing::Range(0, 12));

// Lit pixels per digit, added up by hand from the segment sizes
// (bars a, d: 88 pixels; g: 108; each upright: 67), checks the table's
// transcription as well as the drawing.
struct LitCount {
    int index;
    int lit;
    int unlit;
};

class GlyphLitCountTest : public ::testing::TestWithParam<LitCount> {};

TEST_P(GlyphLitCountTest, CountsMatchTheSegmentSizes)
{
    const LitCount c = GetParam();
    const TClockGlyphs glyphs = BuildClockGlyphs();
    TBitmap& glyph = *glyphs.at(c.index);
    int lit = 0, unlit = 0, background = 0;
    for (int row = 0; row < glyph.Height(); ++row)
        for (int column = 0; column < glyph.Width(); ++column) {
            const TColor p = glyph.Canvas().Pixel(column, row);
            lit += p == glyph_model::kLit;
            unlit += p == glyph_model::kUnlit;
            background += p == glyph_model::kBackground;
        }
    EXPECT_EQ(lit, c.lit);
    EXPECT_EQ(unlit, c.unlit);
    EXPECT_EQ(lit + unlit + background, glyph.Width() * glyph.Height()) << "a pixel of a fourth colour";
}

INSTANTIATE_TEST_SUITE_P(AllTwelve, GlyphLitCountTest,
                         ::testing::Values(LitCount{0, 444, 108}, LitCount{1, 134, 418}, LitCount{2, 418, 134},
                                           LitCount{3, 418, 134}, LitCount{4, 309, 243}, LitCount{5, 418, 134},
                                           LitCount{6, 485, 67}, LitCount{7, 222, 330}, LitCount{8, 552, 0},
                                           LitCount{9, 485, 67}, LitCount{10, 0, 50}, LitCount{11, 50, 0}));

} // namespace
