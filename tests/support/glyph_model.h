#pragma once
// What the clock should look like, written out from the glyph table on its own
// (none of the drawing code's data), for comparing the drawn pixels against.

#include <string>

#include "platform/vcl/graphics.h"

namespace glyph_model {

inline constexpr TColor kBackground = RGB(235, 235, 235);
inline constexpr TColor kLit = RGB(75, 75, 75);
inline constexpr TColor kUnlit = RGB(210, 210, 210);

// Pixel (column, row) of the glyph for digit 0..9.
TColor DigitPixel(int digit, int column, int row);
// Pixel (column, row) of the colon, lit or dim.
TColor ColonPixel(bool lit, int column, int row);
// The segment ('a'..'g') that owns a digit pixel, or 0 for the background.
char SegmentAt(int column, int row);

// Pixel (x, y) of the 137 x 54 clock frame showing four digits and the colon.
TColor FramePixel(const int digits[4], bool colonLit, int x, int y);

// A readable name for a colour in failure messages.
std::string Describe(TColor colour);

} // namespace glyph_model
