// Composes the clock picture off screen and shows it in the paint box.
#include "form/form.h"

#include "glyphs/glyph_builder.h"
#include "glyphs/segments.h"
#include "platform/base/sysutils.h"

namespace {

// Character `position` (from 1) of the clock text; a missing one is empty,
// which fails to convert like any other non-digit.
std::string CharacterAt(const std::string& text, std::size_t position)
{
    return position <= text.size() ? text.substr(position - 1, 1) : std::string();
}

} // namespace

void TForm1::LoadGlyphs()
{
    Glyphs = BuildClockGlyphs();
}

void TForm1::DrawGlyph(int slot, int digit)
{
    static constexpr int kSlotX[4] = {5, 35, 72, 102};
    FrameBitmap->Canvas().Draw(kSlotX[slot], 5, *Glyphs[digit]);
}

void TForm1::UpdateDisplay()
{
    TCanvas& c = FrameBitmap->Canvas();
    c.PenColor = kBackgroundColour;
    c.BrushColor = kBackgroundColour;
    c.Rectangle(0, 0, PaintBox1->Width(), PaintBox1->Height());
    // A non-digit throws here and leaves the paint box as it was.
    DrawGlyph(0, StrToInt(CharacterAt(DisplayText, 1)));
    DrawGlyph(1, StrToInt(CharacterAt(DisplayText, 2)));
    // Blinks during a run, lit for the first half of each second; lit while idle.
    c.Draw(65, 5, *Glyphs[Running ? (HalfPhase == 1 ? kLitColon : kDimColon) : kLitColon]);
    DrawGlyph(2, StrToInt(CharacterAt(DisplayText, 4)));
    DrawGlyph(3, StrToInt(CharacterAt(DisplayText, 5)));
    // Unchanged pixels are not written, so an unchanged clock costs no repaint.
    PaintBox1->Canvas().Draw(0, 0, *FrameBitmap);
    // What a screen reader says of the picture: the time it shows.
    PaintBox1->SetAccessibleDescription(DisplayText);
}

void TForm1::FormPaint(TObject* /*Sender*/)
{
    UpdateDisplay();
}
