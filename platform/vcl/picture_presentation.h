#pragma once
// When a painted picture is shown. A cue sounds a steady latency after its
// timer event was due (the output stream's buffers); the clock picture
// painted by the same handler would otherwise appear that long before it is
// heard. So a change painted while a precision-timer handler runs is held
// back and shown at the moment its event is heard; any other change is shown
// at once, and cancels what was held back.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class TPicturePresentation {
public:
    // `picture` is what the widget's owner draws into; the widget paints
    // Shown() and owns this object.
    TPicturePresentation(QWidget* widget, const QImage* picture);

    // Before a drawing call: keeps the picture shown now, if the change to
    // come is to be held back.
    void BeforeChange();
    // After a drawing call changed the picture: repaints now, or at the moment
    // the present handler's event is heard.
    void Changed();

    const QImage& Shown() const { return holding_ ? held_ : *picture_; }

private:
    QPointer<QWidget> widget_;
    const QImage* picture_;
    bool holding_ = false;
    QImage held_;             // shown while a change is held back
    std::uint64_t serial_ = 0;  // of the latest change; earlier ones held back are superseded
};
