/*
 * Draws on a QImage with coordinates and colours in the manner of Windows' GDI, and calls
 * `changed_`, where one is set, after each drawing that was carried out.
 */
#include "platform/graphics.h"

#include <QImage>
#include <QPainter>

namespace {

QColor ToQColor(TColor c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

TCanvas::TCanvas(QImage* target, std::function<void()> changed)
    : target_(target), changed_(std::move(changed))
{
}

// The right and bottom edges are exclusive, while QRect's corner points are inclusive.
// Rectangle(0, 0, 10, 5) fills 0..9 by 0..4; drawRect's outline reaches one pixel further than its
// rectangle, so it is given 8 and 3 to end on 9 and 4.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    QPainter p(target_);
    p.fillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), ToQColor(BrushColor));
    p.setPen(ToQColor(PenColor));
    p.drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 2, y2 - 2)));
    // The painter lets go of the image before the callback, which may then use it.
    p.end();
    if (changed_)
        changed_();
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    QPainter p(target_);
    p.drawImage(x, y, bitmap.Image());
    p.end();
    if (changed_)
        changed_();
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (!target_->valid(x, y))
        return 0;
    const QRgb c = target_->pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

void TCanvas::SetPixel(int x, int y, TColor colour)
{
    if (!target_->valid(x, y))
        return;
    target_->setPixel(x, y, ToQColor(colour).rgb());
    if (changed_)
        changed_();
}

TBitmap::TBitmap()
    : image_(std::make_unique<QImage>()), canvas_(image_.get())
{
}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }

// Assigns into the existing QImage, so the pointer canvas_ holds stays valid. The old picture is
// lost, and the new pixels are undefined until filled.
void TBitmap::SetSize(int width, int height)
{
    *image_ = QImage(width, height, QImage::Format_RGB32);
    image_->fill(Qt::white);
}
