#include "platform/vcl/picture_presentation.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>

std::optional<TMonoTime> TPicturePresentation::HeldUntil() const
{
    const std::optional<TMonoTime> at = when_ ? when_() : std::nullopt;
    if (!at || *at <= TMonoClock::now())
        return std::nullopt;
    return at;
}

TPicturePresentation::TPicturePresentation(QWidget* widget, const QImage* picture)
    : widget_(widget), picture_(picture)
{
}

void TPicturePresentation::BeforeChange()
{
    if (holding_ || !HeldUntil())
        return;
    shown_ = *picture_;
    holding_ = true;
}

void TPicturePresentation::Changed()
{
    const std::optional<TMonoTime> at = HeldUntil();
    if (!at) {
        holding_ = false;
        shown_ = QImage();
        queue_.clear();
        if (widget_)
            widget_->update();
        return;
    }
    // Several drawing calls of one handler make one picture.
    if (!queue_.empty() && queue_.back().at == *at) {
        queue_.back().picture = *picture_;
        return;
    }
    if (queue_.size() == kMaxHeld)
        queue_.pop_front();
    queue_.push_back({*at, *picture_});
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*at - TMonoClock::now());
    // The widget owns this object: the timer goes with either.
    QTimer::singleShot(wait, Qt::PreciseTimer, widget_, [this] { ShowDue(); });
}

void TPicturePresentation::ShowDue()
{
    const TMonoTime now = TMonoClock::now();
    std::optional<std::size_t> newestDue;
    for (std::size_t i = 0; i < queue_.size(); ++i)
        if (queue_[i].at <= now)
            newestDue = i;
    if (!newestDue) {
        // A timer that fired a little early (Windows counts its timers in
        // whole milliseconds on a clock of its own) comes again for the
        // soonest picture held; else each was shown already, or superseded
        // by a change shown at once.
        if (!queue_.empty()) {
            const auto soonest = std::min_element(queue_.begin(), queue_.end(),
                                                  [](const auto& a, const auto& b) { return a.at < b.at; });
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(soonest->at - now) +
                                   std::chrono::milliseconds(1),
                               Qt::PreciseTimer, widget_, [this] { ShowDue(); });
        }
        return;
    }
    shown_ = std::move(queue_[*newestDue].picture);
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(*newestDue) + 1);
    if (queue_.empty()) {
        // The drawn picture is the last one held.
        holding_ = false;
        shown_ = QImage();
    }
    // Painted now, not on the next pass of the event loop.
    widget_->repaint();
}
