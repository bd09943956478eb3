#include "platform/vcl/font_stand_ins.h"

#include <QFont>

void UseStandIn(QFont& font)
{
    if (font.family() == QLatin1String("MS Sans Serif")) {
        // Not on Linux, and fontconfig would pick a much wider face; Liberation
        // Sans (Arial's metrics) at 95% width takes the same room, so the
        // captions fit the boxes they were laid out for.
        font.setFamily(QStringLiteral("Liberation Sans"));
        font.setStretch(95);
    }
}
