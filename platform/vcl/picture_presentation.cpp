#include "platform/vcl/picture_presentation.h"

#include <QTimer>

#include <chrono>
#include <optional>

#include "platform/vcl/application.h"

namespace {

// When a change made now is to be shown, if not at once.
std::optional<TMonoTime> HeldUntil()
{
    if (!Application)
        return std::nullopt;
    const std::optional<TMonoTime> at = Application->PresentationTime();
    if (!at || *at <= TMonoClock::now())
        return std::nullopt;
    return at;
}

} // namespace

TPicturePresentation::TPicturePresentation(QWidget* widget, const QImage* picture)
    : widget_(widget), picture_(picture)
{
}

void TPicturePresentation::BeforeChange()
{
    if (holding_ || !HeldUntil())
        return;
    held_ = *picture_;
    holding_ = true;
}

void TPicturePresentation::Changed()
{
    const std::uint64_t serial = ++serial_;
    const std::optional<TMonoTime> at = HeldUntil();
    if (!at) {
        holding_ = false;
        held_ = QImage();
        if (widget_)
            widget_->update();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*at - TMonoClock::now());
    // The widget owns this object: the timer goes with either.
    QTimer::singleShot(wait, Qt::PreciseTimer, widget_, [this, serial] {
        if (serial != serial_)
            return;  // a newer change has been shown or is waiting
        holding_ = false;
        held_ = QImage();
        // Painted now, not on the next pass of the event loop.
        widget_->repaint();
    });
}
