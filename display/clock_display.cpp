// Provisional: composes the clock picture.
#include "logic/form.h"

#include "platform/sysutils.h"

void TForm1::DrawGlyph(int slot, int digit)
{
    static constexpr int kSlotX[4] = {5, 35, 72, 102};
    FrameBitmap->Canvas().Draw(kSlotX[slot], 5, *Glyphs[digit]);
}

void TForm1::UpdateDisplay()
{
    TCanvas& c = FrameBitmap->Canvas();
    c.PenColor = c.BrushColor = RGB(235, 235, 235);
    c.Rectangle(0, 0, PaintBox1->Width(), PaintBox1->Height());
    // DisplayText is read as two digits, a separator and two digits, so index 2 is skipped:
    // "12:34" puts 1, 2, 3 and 4 in slots 0 to 3.
    DrawGlyph(0, StrToInt(DisplayText.substr(0, 1)));
    DrawGlyph(1, StrToInt(DisplayText.substr(1, 1)));
    // Glyph 10 appears just in the zero phase of a run; otherwise it is 11.
    c.Draw(65, 5, *Glyphs[Running && HalfPhase == 0 ? 10 : 11]);
    DrawGlyph(2, StrToInt(DisplayText.substr(3, 1)));
    DrawGlyph(3, StrToInt(DisplayText.substr(4, 1)));
    PaintBox1->Canvas().Draw(0, 0, *FrameBitmap);
}

void TForm1::FormPaint(TObject* /*Sender*/)
{
    UpdateDisplay();
}
