// Enlarging a picture for a high-density screen: whole factors, no smoothing.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/vcl/graphics.h"
#include "tests/support/picture_pattern.h"

namespace {

// One display ratio and the whole enlargement factor expected for it; both parameterised suites
// use it.
struct FactorCase {
    double ratio;
    int factor;
};

class CrispScaleFactorTest : public ::testing::TestWithParam<FactorCase> {};

TEST_P(CrispScaleFactorTest, LargestWholeFactorNotAboveTheRatio)
{
    EXPECT_EQ(CrispScaleFactor(GetParam().ratio), GetParam().factor);
}

// The result is never below 1, even for 0.5 or 0.0. A ratio a rounding error short of a whole
// number counts as that number, so 2.9999999 gives 3, while 2.5 stays at 2.
INSTANTIATE_TEST_SUITE_P(Ratios, CrispScaleFactorTest,
                         ::testing::Values(FactorCase{1.0, 1}, FactorCase{1.25, 1}, FactorCase{1.5, 1},
                                           FactorCase{1.75, 1}, FactorCase{2.0, 2}, FactorCase{2.5, 2},
                                           FactorCase{2.9999999, 3}, FactorCase{3.0, 3}, FactorCase{4.0, 4},
                                           FactorCase{0.5, 1}, FactorCase{0.0, 1}));

class CrispScaledTest : public ::testing::TestWithParam<FactorCase> {};

TEST_P(CrispScaledTest, EveryPixelBecomesAnExactBlock)
{
    const auto [ratio, k] = GetParam();
    const QImage picture = Pattern(139, 55);
    const QImage scaled = CrispScaled(picture, ratio);
    // Fatal, because the loop below would read outside the picture if the enlarged size were
    // wrong.
    ASSERT_EQ(scaled.width(), 139 * k);
    ASSERT_EQ(scaled.height(), 55 * k);
    // The image carries the full ratio, not k: at 2.5 it is 278 pixels wide and spans 278 / 2.5 =
    // 111.2 layout pixels.
    EXPECT_DOUBLE_EQ(scaled.devicePixelRatio(), ratio);
    int wrong = 0;
    // Integer division finds the source pixel: with k = 2, columns 0 and 1 both read column 0.
    // Mismatches are summed, so a failure prints one count.
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x)
            wrong += scaled.pixel(x, y) != picture.pixel(x / k, y / k);
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Ratios, CrispScaledTest,
                         ::testing::Values(FactorCase{1.0, 1}, FactorCase{1.5, 1}, FactorCase{2.0, 2},
                                           FactorCase{2.5, 2}, FactorCase{3.0, 3}));

TEST(CrispScaledTest, EnlargedPictureFitsTheBoxItWasLaidOutFor)
{
    for (double ratio : {1.0, 1.25, 1.5, 2.0, 2.5, 3.0}) {
        const QImage scaled = CrispScaled(Pattern(139, 55), ratio);
        // Its size in layout pixels is never larger than the original.
        EXPECT_LE(scaled.width() / scaled.devicePixelRatio(), 139.0 + 1e-9) << ratio;
        EXPECT_LE(scaled.height() / scaled.devicePixelRatio(), 55.0 + 1e-9) << ratio;
    }
}

} // namespace
