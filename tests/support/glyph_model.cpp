/*
 * Parses a text table of segment rectangles into a grid of segment letters, which then decides the
 * colour of digit pixels. For a point in the frame, the slot or colon covering it is found and the
 * point is shifted into that glyph's own coordinates. The grid names the segment there, and the
 * digit's letter list says whether it is lit or dim. Points covered by nothing are background.
 */
#include "tests/support/glyph_model.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace glyph_model {
namespace {

// The segment table written out by hand: "row R: C1 to C2" or
// "rows R1 to R2: C1 to C2", separated by ";".
const char* const kSegmentTable[7] = {
    "row 1: 7 to 22; row 2: 6 to 23; row 3: 5 to 24; row 4: 6 to 23; row 5: 7 to 22",
    "row 5: 25 to 26; row 6: 24 to 27; rows 7 to 17: 24 to 28; row 18: 24 to 27; row 19: 25 to 26",
    "row 24: 25 to 26; row 25: 24 to 27; rows 26 to 36: 24 to 28; row 37: 24 to 27; row 38: 25 to 26",
    "row 38: 7 to 22; row 39: 6 to 23; row 40: 5 to 24; row 41: 6 to 23; row 42: 7 to 22",
    "row 24: 3 to 4; row 25: 2 to 5; rows 26 to 36: 1 to 5; row 37: 2 to 5; row 38: 3 to 4",
    "row 5: 3 to 4; row 6: 2 to 5; rows 7 to 17: 1 to 5; row 18: 2 to 5; row 19: 3 to 4",
    "row 19: 7 to 22; row 20: 6 to 23; rows 21 to 22: 5 to 24; row 23: 6 to 23; row 24: 7 to 22",
};

// Indexed by the digit itself, with no range check in DigitPixel. Entry 1 is "bc", so a 1 draws b
// and c lit and the other five segments dim.
const char* const kSegmentsOn[10] = {
    "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg",
};

using Grid = std::array<std::array<char, 30>, 44>;  // [row][column]: segment letter or 0

Grid BuildGrid()
{
    Grid grid{};
    for (int s = 0; s < 7; ++s) {
        std::stringstream entries(kSegmentTable[s]);
        std::string entry;
        while (std::getline(entries, entry, ';')) {
            int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
            // The plural form goes first: on "row 5: ..." it stops at the missing "s", returns 0,
            // and the single-row form takes over with r2 = r1. The leading space skips the blank
            // after each ";".
            if (std::sscanf(entry.c_str(), " rows %d to %d: %d to %d", &r1, &r2, &c1, &c2) != 4) {
                if (std::sscanf(entry.c_str(), " row %d: %d to %d", &r1, &c1, &c2) != 3)
                    throw std::logic_error("unreadable table entry: " + entry);
                r2 = r1;
            }
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c) {
                    // at() throws for a cell outside the grid, which makes the unchecked write
                    // below valid.
                    if (grid.at(r).at(c) != 0)
                        throw std::logic_error("two segments share a pixel");
                    grid[r][c] = char('a' + s);
                }
        }
    }
    return grid;
}

const Grid& TheGrid()
{
    // Built on the first call, so a bad table throws inside the test that asks, not at program
    // start.
    static const Grid grid = BuildGrid();
    return grid;
}

bool Inside(int column, int row, int width, int height)
{
    return column >= 0 && column < width && row >= 0 && row < height;
}

} // namespace

char SegmentAt(int column, int row)
{
    return Inside(column, row, 30, 44) ? TheGrid()[row][column] : 0;
}

TColor DigitPixel(int digit, int column, int row)
{
    const char segment = SegmentAt(column, row);
    if (segment == 0)
        return kBackground;
    return std::string(kSegmentsOn[digit]).find(segment) != std::string::npos ? kLit : kUnlit;
}

TColor ColonPixel(bool lit, int column, int row)
{
    const bool inDot = column >= 1 && column <= 5 && ((row >= 12 && row <= 16) || (row >= 27 && row <= 31));
    return inDot ? (lit ? kLit : kUnlit) : kBackground;
}

TColor FramePixel(const int digits[4], bool colonLit, int x, int y)
{
    // Slots cover x 5-34, 35-64, 72-101 and 102-131, and the colon fills 65-71, so no point
    // belongs to two. For example (45, 10) is column 10, row 5 of slot 1, part of segment a: lit
    // for a 2, dim for a 4.
    const int slotX[4] = {5, 35, 72, 102};
    for (int slot = 0; slot < 4; ++slot)
        if (Inside(x - slotX[slot], y - 5, 30, 44))
            return DigitPixel(digits[slot], x - slotX[slot], y - 5);
    if (Inside(x - 65, y - 5, 7, 44))
        return ColonPixel(colonLit, x - 65, y - 5);
    return kBackground;
}

std::string Describe(TColor colour)
{
    return std::to_string(GetRValue(colour)) + "," + std::to_string(GetGValue(colour)) + "," +
           std::to_string(GetBValue(colour));
}

} // namespace glyph_model
