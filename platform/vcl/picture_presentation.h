#pragma once
// When a painted picture is shown. A cue sounds a steady latency after its
// timer event was due (the output stream's buffers); the clock picture
// painted by the same handler would otherwise appear that long before it is
// heard. So a change painted while a precision-timer handler runs is held
// back and shown at the moment its event is heard; any other change is shown
// at once, and cancels what was held back.
//
// Held pictures queue: however long the latency (a Bluetooth or network
// sink: up to seconds, longer than the clock's steps), each is shown at its
// own moment, none is replaced before it was shown. Only a picture whose
// moment comes after a newer one's (the latency shrank meanwhile) is passed
// over: the newest picture due is the one shown.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

#include "platform/timer/clock.h"

// When a change drawn now is heard, if it is to be shown then rather than at
// once (nothing: at once).
using TPresentationTime = std::function<std::optional<TMonoTime>()>;

class TPicturePresentation {
public:
    // `picture` is what the widget's owner draws into; the widget paints
    // Shown() and owns this object. Until a presentation time is given,
    // every change is shown at once.
    TPicturePresentation(QWidget* widget, const QImage* picture);
    void SetPresentationTime(TPresentationTime when) { when_ = std::move(when); }

    // Before a drawing call: keeps the picture shown now, if the change to
    // come is to be held back.
    void BeforeChange();
    // After a drawing call changed the picture: repaints now, or at the moment
    // the present handler's event is heard.
    void Changed();

    const QImage& Shown() const { return holding_ ? shown_ : *picture_; }

private:
    struct THeld {
        TMonoTime at;
        QImage picture;
    };
    // Shows the newest held picture whose moment has come.
    void ShowDue();
    // When a change made now is to be shown, if not at once.
    std::optional<TMonoTime> HeldUntil() const;

    TPresentationTime when_;
    QPointer<QWidget> widget_;
    const QImage* picture_;
    bool holding_ = false;
    QImage shown_;             // on screen while changes are held back
    std::deque<THeld> queue_;  // held back, in the order they were painted
    // More than a few seconds of half-second steps at most; beyond that
    // the oldest gives way.
    static constexpr std::size_t kMaxHeld = 16;
};
