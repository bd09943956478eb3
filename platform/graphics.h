#pragma once
// Images and drawing: just the canvas operations the clock picture needs.

#include <cstdint>
#include <functional>
#include <memory>

class QImage;

// 0x00BBGGRR, as the classic colour values are written.
using TColor = std::uint32_t;

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr std::uint8_t GetRValue(TColor c) { return c & 0xFF; }
constexpr std::uint8_t GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t GetBValue(TColor c) { return (c >> 16) & 0xFF; }

class TBitmap;

// Draws into an image it does not own (a bitmap's, or a paint box's backing store).
class TCanvas {
public:
    // `changed` runs after every drawing call (a paint box schedules its repaint there).
    explicit TCanvas(QImage* target, std::function<void()> changed = {});

    TColor PenColor = 0;
    TColor BrushColor = 0xFFFFFF;

    // Outline in the pen colour, filled with the brush colour; covers
    // x1..x2-1, y1..y2-1 and is clipped to the image.
    void Rectangle(int x1, int y1, int x2, int y2);
    // Copies a bitmap unscaled with its top left at (x, y), clipped to the image.
    void Draw(int x, int y, const TBitmap& bitmap);
    // One pixel; reading outside the image gives 0, writing there does nothing.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor colour);

private:
    QImage* target_;
    std::function<void()> changed_;
};

class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const;
    int Height() const;
    // A new size starts out white.
    void SetSize(int width, int height);
    TCanvas& Canvas() { return canvas_; }
    const TCanvas& Canvas() const { return canvas_; }

    const QImage& Image() const { return *image_; }

private:
    std::unique_ptr<QImage> image_;
    TCanvas canvas_;
};
