#pragma once
// The seven-segment glyphs as data: the three display colours, the pixels of
// each segment as row runs, which segments each digit lights, and the colon.

#include <array>
#include <cstdint>

#include "platform/vcl/graphics.h"

inline constexpr TColor kBackgroundColour = RGB(235, 235, 235);
inline constexpr TColor kLitColour = RGB(75, 75, 75);
inline constexpr TColor kUnlitColour = RGB(210, 210, 210);

inline constexpr int kDigitWidth = 30;
inline constexpr int kColonWidth = 7;
inline constexpr int kGlyphHeight = 44;

// Rows firstRow..lastRow each cover columns firstColumn..lastColumn.
struct TPixelRun {
    int firstRow, lastRow, firstColumn, lastColumn;
};

// At most five runs make a segment; unused runs are empty (firstRow > lastRow).
using TSegmentShape = std::array<TPixelRun, 5>;

// Segments a (top bar), b, c (right), d (bottom bar), e, f (left), g (middle), in that order.
inline constexpr std::array<TSegmentShape, 7> kSegments = {{
    {{{1, 1, 7, 22}, {2, 2, 6, 23}, {3, 3, 5, 24}, {4, 4, 6, 23}, {5, 5, 7, 22}}},
    {{{5, 5, 25, 26}, {6, 6, 24, 27}, {7, 17, 24, 28}, {18, 18, 24, 27}, {19, 19, 25, 26}}},
    {{{24, 24, 25, 26}, {25, 25, 24, 27}, {26, 36, 24, 28}, {37, 37, 24, 27}, {38, 38, 25, 26}}},
    {{{38, 38, 7, 22}, {39, 39, 6, 23}, {40, 40, 5, 24}, {41, 41, 6, 23}, {42, 42, 7, 22}}},
    {{{24, 24, 3, 4}, {25, 25, 2, 5}, {26, 36, 1, 5}, {37, 37, 2, 5}, {38, 38, 3, 4}}},
    {{{5, 5, 3, 4}, {6, 6, 2, 5}, {7, 17, 1, 5}, {18, 18, 2, 5}, {19, 19, 3, 4}}},
    {{{19, 19, 7, 22}, {20, 20, 6, 23}, {21, 22, 5, 24}, {23, 23, 6, 23}, {24, 24, 7, 22}}},
}};

// Bit i set: segment i of kSegments is lit.
inline constexpr std::uint8_t kSegA = 1 << 0, kSegB = 1 << 1, kSegC = 1 << 2, kSegD = 1 << 3, kSegE = 1 << 4,
                              kSegF = 1 << 5, kSegG = 1 << 6;

inline constexpr std::array<std::uint8_t, 10> kDigitSegments = {
    kSegA | kSegB | kSegC | kSegD | kSegE | kSegF,          // 0
    kSegB | kSegC,                                          // 1
    kSegA | kSegB | kSegD | kSegE | kSegG,                  // 2
    kSegA | kSegB | kSegC | kSegD | kSegG,                  // 3
    kSegB | kSegC | kSegF | kSegG,                          // 4
    kSegA | kSegC | kSegD | kSegF | kSegG,                  // 5
    kSegA | kSegC | kSegD | kSegE | kSegF | kSegG,          // 6
    kSegA | kSegB | kSegC,                                  // 7
    kSegA | kSegB | kSegC | kSegD | kSegE | kSegF | kSegG,  // 8
    kSegA | kSegB | kSegC | kSegD | kSegF | kSegG,          // 9
};

// The colon's two squares.
inline constexpr std::array<TPixelRun, 2> kColonDots = {{{12, 16, 1, 5}, {27, 31, 1, 5}}};

// Where the colons sit in Glyphs, after the ten digits.
inline constexpr int kDimColon = 10;
inline constexpr int kLitColon = 11;
