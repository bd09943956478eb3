#pragma once
// Draws the clock's twelve glyphs from the segment table.

#include <array>
#include <memory>

#include "platform/vcl/graphics.h"

// Index 0-9: the digits; kDimColon and kLitColon (glyphs/segments.h): the colon.
using TClockGlyphs = std::array<std::unique_ptr<TBitmap>, 12>;

TClockGlyphs BuildClockGlyphs();
