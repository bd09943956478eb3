#include "platform/vcl/controls.h"
#include "platform/vcl/picture_presentation.h"

#include <QImage>
#include <QPainter>
#include <QPointer>

#include "platform/vcl/controls_qt.h"

// The painted surfaces: the panel and the paint box with its kept picture.

using namespace vcl_qt;

// ---- TPanel ----------------------------------------------------------------------

namespace {

class TPanelWidget : public QWidget {
public:
    int bevelWidth = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), FaceColour());
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        // Lowered: shadow along the top and left, highlight along the bottom and right.
        for (int i = 0; i < bevelWidth; ++i) {
            const int r = width() - 1 - i, b = height() - 1 - i;
            p.setPen(shadow);
            p.drawLine(i, i, r, i);
            p.drawLine(i, i, i, b);
            p.setPen(light);
            p.drawLine(i + 1, b, r, b);
            p.drawLine(r, i + 1, r, b);
        }
    }
};

} // namespace

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new TPanelWidget)
{
    TabStop = false;
    Widget()->setFocusPolicy(Qt::NoFocus);
    Widget()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetBevelWidth(int width)
{
    bevelWidth_ = width;
    static_cast<TPanelWidget*>(Widget())->bevelWidth = width;
    Widget()->update();
}

// ---- TPaintBox -------------------------------------------------------------------

namespace {

class TPaintBoxWidget : public QWidget {
public:
    QImage* picture = nullptr;
    std::unique_ptr<TPicturePresentation> presentation;  // what of the picture is shown, and when

    TPaintBoxWidget()
    {
        // Paints every pixel itself, so a repaint here never repaints the
        // window beneath it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Keeps the picture as large as the box, whether shown yet or not (a hidden
    // box gets its resize event only when shown): what is drawn stays, new
    // parts show the face colour.
    void FitPicture()
    {
        if (picture->size() == size())
            return;
        QImage next(size(), QImage::Format_RGB32);
        next.fill(FaceColour());
        QPainter p(&next);
        p.drawImage(0, 0, *picture);
        p.end();
        *picture = next;
    }

protected:
    void resizeEvent(QResizeEvent*) override { FitPicture(); }

    // Always the kept picture, so the clock shows whenever the box is
    // repainted, also when only the panel around it is.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QImage& shown = presentation->Shown();
        const qreal ratio = devicePixelRatioF();
        if (ratio == 1.0) {
            p.drawImage(0, 0, shown);
            return;
        }
        // At the screen's own resolution, every edge on a whole screen pixel,
        // so the clock fills its box and stays crisp at any ratio (125 %,
        // 150 %, 200 %); what the picture leaves uncovered shows the face.
        p.fillRect(rect(), FaceColour());
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(0, 0, DeviceScaled(shown, ratio));
    }
};

} // namespace

TPaintBox::TPaintBox(TWinControl* parent)
    : TControl(parent, new TPaintBoxWidget), picture_(std::make_unique<QImage>())
{
    auto* w = static_cast<TPaintBoxWidget*>(Widget());
    w->picture = picture_.get();
    w->presentation = std::make_unique<TPicturePresentation>(w, picture_.get());
    QPointer<TPaintBoxWidget> guard(w);
    canvas_ = std::make_unique<TCanvas>(
        picture_.get(),
        [guard] {
            if (guard)
                guard->presentation->Changed();
        },
        [guard] {
            if (guard) {
                guard->FitPicture();
                guard->presentation->BeforeChange();
            }
        });
}

TPaintBox::~TPaintBox() = default;

void TPaintBox::SetPresentationTime(std::function<std::optional<TMonoTime>()> when)
{
    static_cast<TPaintBoxWidget*>(Widget())->presentation->SetPresentationTime(std::move(when));
}

const QImage& TPaintBox::Picture() const { return *picture_; }
