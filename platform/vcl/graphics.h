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
// The system's colour for text in windows, whatever the desktop's theme
// makes it (a colour value of its own, outside the RGB range).
constexpr TColor clWindowText = 0xFF000008;
constexpr bool IsSystemColour(TColor c) { return (c & 0xFF000000) != 0; }

constexpr std::uint8_t GetRValue(TColor c) { return c & 0xFF; }
constexpr std::uint8_t GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t GetBValue(TColor c) { return (c >> 16) & 0xFF; }

class TBitmap;

// Draws into an image it does not own (a bitmap's, or a paint box's picture).
// Drawing writes the pixels directly, so every call is exact and cheap.
class TCanvas {
public:
    // `changed` runs after a drawing call that really changed a pixel (a paint
    // box schedules its repaint there, so redrawing the same picture costs no
    // repaint). `prepare` runs before every drawing call (a paint box sizes its
    // picture there).
    explicit TCanvas(QImage* target, std::function<void()> changed = {}, std::function<void()> prepare = {});

    TColor PenColor = 0;
    TColor BrushColor = 0xFFFFFF;

    // Outline in the pen colour, filled with the brush colour; covers
    // x1..x2-1, y1..y2-1 and is clipped to the image.
    void Rectangle(int x1, int y1, int x2, int y2);
    // Fills x1..x2-1, y1..y2-1 with the brush colour, clipped to the image.
    void FillRect(int x1, int y1, int x2, int y2);
    // Copies a bitmap unscaled with its top left at (x, y), clipped to the image.
    void Draw(int x, int y, const TBitmap& bitmap);
    // One pixel; reading outside the image gives 0, writing there does nothing.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor colour);

private:
    // Fills a rectangle already known to lie inside the image; true if a pixel changed.
    bool Fill(int x1, int y1, int x2, int y2, TColor colour);
    void Begin();
    void End(bool changed);

    QImage* target_;
    std::function<void()> changed_;
    std::function<void()> prepare_;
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

// The whole factor by which a picture is enlarged on a screen of the given
// device pixel ratio: the largest one not above the ratio (at least 1), so the
// enlarged picture still fits the space it was laid out for and every picture
// pixel covers a square of whole screen pixels.
int CrispScaleFactor(double devicePixelRatio);

// The picture in screen pixels: enlarged by CrispScaleFactor(ratio) without
// smoothing (each pixel becomes a k x k block of its exact colour) and tagged
// with the ratio, so that painting it maps one image pixel to one screen pixel.
QImage CrispScaled(const QImage& picture, double devicePixelRatio);

// The edge between picture pixels i - 1 and i on a screen of the given
// ratio, snapped to the nearest whole screen pixel.
int SnappedEdge(int i, double devicePixelRatio);

// The picture at the screen's full size and resolution, for any ratio:
// picture pixel (x, y) becomes the block of screen pixels from
// SnappedEdge(x) to SnappedEdge(x + 1) (and the same for y), of its exact
// colour, so every rectangle of the picture is drawn at screen resolution
// with its edges on whole screen pixels, crisp, and the whole fills the
// space it was laid out for. At whole ratios this is CrispScaled. Tagged with
// the ratio, so painting it maps one image pixel to one screen pixel.
QImage DeviceScaled(const QImage& picture, double devicePixelRatio);
