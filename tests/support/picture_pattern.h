#pragma once
// A picture in which neighbouring pixels all differ, so any smoothing or
// shifted block in a scaled copy of it shows.

#include <QImage>

inline QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y * 13 + 7) % 256));
    return image;
}
