/*
 * Draws into QImages pixel by pixel and enlarges finished pictures for dense screens. A drawing
 * call on TCanvas runs Begin, writes only the rows that differ, then lets End report a change, so
 * redrawing the same picture reports nothing. TBitmap pairs an image with a canvas bound to it.
 * DeviceScaled hands whole ratios to CrispScaled and lays out the rest along the edges SnappedEdge
 * gives; both return new images.
 */
#include "platform/vcl/graphics.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// qRgb sets the top byte to 0xFF, as Format_RGB32 pixels have it, so Fill can compare whole 32-bit
// values.
QRgb ToRgb(TColor c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Every image is drawn on as 32-bit RGB, so its pixels can be written directly.
void EnsureRgb32(QImage& image)
{
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TCanvas::TCanvas(QImage* target, std::function<void()> changed, std::function<void()> prepare)
    : target_(target), changed_(std::move(changed)), prepare_(std::move(prepare))
{
}

void TCanvas::Begin()
{
    // The callback comes first because it may resize the picture; bounds and format are taken from
    // the image only afterwards.
    if (prepare_)
        prepare_();
    EnsureRgb32(*target_);
}

void TCanvas::End(bool changed)
{
    if (changed && changed_)
        changed_();
}

bool TCanvas::Fill(int x1, int y1, int x2, int y2, TColor colour)
{
    // Clipping happens here, so callers may pass coordinates past the edges; an empty or inverted
    // rectangle, or a null image, returns false before a row is touched.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, target_->width());
    y2 = std::min(y2, target_->height());
    if (x2 <= x1 || y2 <= y1)
        return false;
    const QRgb px = ToRgb(colour);
    bool changed = false;
    for (int y = y1; y < y2; ++y) {
        // Reading first keeps an unchanged image untouched (no detach, no repaint).
        const auto* row = reinterpret_cast<const QRgb*>(target_->constScanLine(y));
        if (std::all_of(row + x1, row + x2, [px](QRgb p) { return p == px; }))
            continue;
        auto* out = reinterpret_cast<QRgb*>(target_->scanLine(y));
        std::fill(out + x1, out + x2, px);
        changed = true;
    }
    return changed;
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    Begin();
    // The interior leaves out the outline: if the brush went under a pen of another colour, an
    // identical redraw would count as a change. Rectangle(0, 0, 3, 3) fills just pixel (1, 1) with
    // the brush.
    bool changed = Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, BrushColor);
    // The outline, each pixel once: top and bottom rows, then the sides between them.
    changed |= Fill(x1, y1, x2, y1 + 1, PenColor);
    if (y2 - 1 > y1)
        changed |= Fill(x1, y2 - 1, x2, y2, PenColor);
    changed |= Fill(x1, y1 + 1, x1 + 1, y2 - 1, PenColor);
    if (x2 - 1 > x1)
        changed |= Fill(x2 - 1, y1 + 1, x2, y2 - 1, PenColor);
    End(changed);
}

void TCanvas::FillRect(int x1, int y1, int x2, int y2)
{
    Begin();
    End(Fill(x1, y1, x2, y2, BrushColor));
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    Begin();
    const QImage& given = bitmap.Image();
    // A bitmap drawn onto itself, or one of another format, is read from a copy.
    QImage copy;
    if (&given == target_ || given.format() != QImage::Format_RGB32)
        copy = given.convertToFormat(QImage::Format_RGB32).copy();
    // An empty bitmap converts to a null image, so the given one is used; its zero size leaves
    // nothing to draw.
    const QImage& source = copy.isNull() ? given : copy;

    // With x = -3 and a bitmap 10 wide, target columns 0 to 6 are written, read from source column
    // left - x = 3 onwards.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + source.width(), target_->width());
    const int bottom = std::min(y + source.height(), target_->height());
    bool changed = false;
    if (left < right && top < bottom) {
        const std::size_t bytes = std::size_t(right - left) * sizeof(QRgb);
        for (int row = top; row < bottom; ++row) {
            const uchar* from = source.constScanLine(row - y) + (left - x) * sizeof(QRgb);
            if (std::memcmp(target_->constScanLine(row) + left * sizeof(QRgb), from, bytes) == 0)
                continue;
            std::memcpy(target_->scanLine(row) + left * sizeof(QRgb), from, bytes);
            changed = true;
        }
    }
    End(changed);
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
    Begin();
    End(target_->valid(x, y) && Fill(x, y, x + 1, y + 1, colour));
}

// The canvas keeps the raw address of the image, so image_ must be declared before canvas_, and
// SetSize assigns into the same QImage instead of replacing it.
TBitmap::TBitmap()
    : image_(std::make_unique<QImage>()), canvas_(image_.get())
{
}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }

void TBitmap::SetSize(int width, int height)
{
    *image_ = QImage(width, height, QImage::Format_RGB32);
    image_->fill(Qt::white);
}

// The negated comparison makes NaN give 1 as well. A ratio of 2.75 gives 2, while 2.9999999 gives
// 3.
int CrispScaleFactor(double devicePixelRatio)
{
    // The small allowance absorbs ratios such as 2.9999999 from scaled screens.
    if (!(devicePixelRatio >= 1.0))
        return 1;
    return int(std::floor(devicePixelRatio + 1e-6));
}

QImage CrispScaled(const QImage& picture, double devicePixelRatio)
{
    const int k = CrispScaleFactor(devicePixelRatio);
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage scaled(source.width() * k, source.height() * k, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* first = reinterpret_cast<QRgb*>(scaled.scanLine(y * k));
        for (int x = 0; x < source.width(); ++x)
            std::fill(first + x * k, first + (x + 1) * k, from[x]);
        for (int i = 1; i < k; ++i)
            std::memcpy(scaled.scanLine(y * k + i), first, std::size_t(scaled.width()) * sizeof(QRgb));
    }
    // The tag is the real ratio, not k: at 2.5 a picture 100 wide becomes 200 pixels and takes 80
    // layout units.
    scaled.setDevicePixelRatio(devicePixelRatio >= 1.0 ? devicePixelRatio : 1.0);
    return scaled;
}

// Halves round up, so at ratio 1.5 the edges 0, 1, 2, 3 fall on 0, 2, 3, 5 and the blocks are 2, 1
// and 2 pixels wide.
int SnappedEdge(int i, double devicePixelRatio)
{
    const double ratio = devicePixelRatio >= 1.0 ? devicePixelRatio : 1.0;
    // The allowance keeps 2.9999999 x 1 from snapping one pixel short.
    return int(std::floor(i * ratio + 0.5 + 1e-6));
}

QImage DeviceScaled(const QImage& picture, double devicePixelRatio)
{
    const double ratio = devicePixelRatio >= 1.0 ? devicePixelRatio : 1.0;
    if (std::abs(ratio - std::round(ratio)) < 1e-6)
        return CrispScaled(picture, ratio);

    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    // For each screen column and row, the picture's column and row it shows.
    auto sourceIndex = [ratio](int count) {
        // Each index is repeated once per screen pixel of its block: three pixels at 1.5 give 0,
        // 0, 1, 2, 2. The block widths add up to SnappedEdge(count), the size reserved.
        std::vector<int> index;
        index.reserve(std::size_t(SnappedEdge(count, ratio)));
        for (int i = 0; i < count; ++i)
            index.insert(index.end(), std::size_t(SnappedEdge(i + 1, ratio) - SnappedEdge(i, ratio)), i);
        return index;
    };
    const std::vector<int> columns = sourceIndex(source.width());
    const std::vector<int> rows = sourceIndex(source.height());
    QImage scaled(int(columns.size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < scaled.height(); ++y) {
        if (y > 0 && rows[std::size_t(y)] == rows[std::size_t(y) - 1]) {
            std::memcpy(scaled.scanLine(y), scaled.constScanLine(y - 1), std::size_t(scaled.width()) * sizeof(QRgb));
            continue;
        }
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(rows[std::size_t(y)]));
        auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < scaled.width(); ++x)
            out[x] = from[columns[std::size_t(x)]];
    }
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}
