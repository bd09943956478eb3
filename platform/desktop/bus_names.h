#pragma once
// The names the program is known by on the session bus, and those of the
// desktop's services it calls.

#include <QString>

#include "platform/base/app_identity.h"

namespace bus {

// The session's one copy of the program: later launches call it here.
inline const QString AppService = QString::fromLatin1(kApplicationId);
inline const QString AppPath = QLatin1Char('/') + QString(AppService).replace(QLatin1Char('.'), QLatin1Char('/'));
inline const QString AppInterface = AppService;
inline const QString RefusedError = AppService + QStringLiteral(".Error.Refused");
// The running copy keeps another settings file: the launch opens its own window.
inline const QString OtherSettingsError = AppService + QStringLiteral(".Error.OtherSettings");
// What a later launch's CommandLine carries besides its options (a{sv}).
inline const QString SettingsFileKey = QStringLiteral("settings-file");
inline const QString ActivationTokenKey = QStringLiteral("activation-token");
inline const QString StartupIdKey = QStringLiteral("desktop-startup-id");

// The media player (MPRIS 2).
inline const QString PlayerService = QStringLiteral("org.mpris.MediaPlayer2.tockwise");
inline const QString PlayerPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The installed desktop entry, without ".desktop", and the icon's name.
inline const QString DesktopEntry = AppService;
inline const QString IconName = QString::fromLatin1(kIconName);

inline const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
inline const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
inline const QString NotificationsInterface = QStringLiteral("org.freedesktop.Notifications");

inline const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString PortalInhibitInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
inline const QString PortalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

inline const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
inline const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
inline const QString ScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// A desktop service that has not answered by then is not going to soon;
// the call is dropped (the window never waits for it).
constexpr int ServiceTimeoutMs = 5000;

} // namespace bus
