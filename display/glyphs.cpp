// Provisional: the glyphs are drawn from the segment table.
#include "logic/form.h"

void TForm1::LoadGlyphs()
{
    for (auto& g : Glyphs) {
        g = std::make_unique<TBitmap>();
        g->SetSize(30, 44);
    }
}
