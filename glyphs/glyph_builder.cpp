/*
 * Paints the clock's digits and colons into bitmaps, each a background-filled blank with its pixel
 * runs filled on top, and hands their ownership to the caller.
 */
#include "glyphs/glyph_builder.h"

#include "glyphs/segments.h"

namespace {

void FillRun(TCanvas& canvas, const TPixelRun& run, TColor colour)
{
    canvas.BrushColor = colour;
    // A run includes its last row and column, while FillRect stops short of its right and bottom
    // edges: {1, 1, 7, 22} becomes (7, 1, 23, 2).
    canvas.FillRect(run.firstColumn, run.firstRow, run.lastColumn + 1, run.lastRow + 1);
}

std::unique_ptr<TBitmap> BlankGlyph(int width)
{
    auto glyph = std::make_unique<TBitmap>();
    glyph->SetSize(width, kGlyphHeight);
    TCanvas& c = glyph->Canvas();
    c.BrushColor = kBackgroundColour;
    c.FillRect(0, 0, width, kGlyphHeight);
    return glyph;
}

std::unique_ptr<TBitmap> DigitGlyph(int digit)
{
    auto glyph = BlankGlyph(kDigitWidth);
    for (std::size_t s = 0; s < kSegments.size(); ++s) {
        // Digit 1 has mask 6, so segments 1 and 2 are lit; the other five are still drawn, in the
        // unlit colour.
        const bool lit = kDigitSegments[digit] & (1u << s);
        for (const TPixelRun& run : kSegments[s])
            FillRun(glyph->Canvas(), run, lit ? kLitColour : kUnlitColour);
    }
    return glyph;
}

std::unique_ptr<TBitmap> ColonGlyph(TColor colour)
{
    auto glyph = BlankGlyph(kColonWidth);
    for (const TPixelRun& run : kColonDots)
        FillRun(glyph->Canvas(), run, colour);
    return glyph;
}

} // namespace

TClockGlyphs BuildClockGlyphs()
{
    TClockGlyphs glyphs;
    for (int digit = 0; digit < 10; ++digit)
        glyphs[digit] = DigitGlyph(digit);
    glyphs[kDimColon] = ColonGlyph(kUnlitColour);
    glyphs[kLitColon] = ColonGlyph(kLitColour);
    return glyphs;
}
