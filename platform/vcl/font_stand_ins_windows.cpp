#include "platform/vcl/font_stand_ins.h"

#include <QFont>

void UseStandIn(QFont& font)
{
    // Windows keeps "MS Sans Serif" as a bitmap face of a few fixed sizes;
    // its TrueType successor has the same metrics and draws at any size.
    if (font.family() == QLatin1String("MS Sans Serif"))
        font.setFamily(QStringLiteral("Microsoft Sans Serif"));
}
