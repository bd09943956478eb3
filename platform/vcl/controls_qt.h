#pragma once
// What the control files share on the Qt side: string conversions, colours
// and how a control's events are raised. Included by the platform's own
// control files only.

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

namespace vcl_qt {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

inline QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Events raised by code: a failure goes back to the code that raised them.
inline void Fire(const TNotifyEvent& event, TObject* sender)
{
    if (event)
        event(sender);
}

// User and system events: a failure goes to the error report.
inline void FireFromUser(const TNotifyEvent& event, TObject* sender)
{
    if (!event)
        return;
    if (Application)
        Application->Dispatch([&] { event(sender); });
    else
        event(sender);
}

inline QColor FaceColour() { return QApplication::palette().color(QPalette::Button); }

} // namespace vcl_qt
