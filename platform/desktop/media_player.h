#pragma once
// The program as a media player on the session bus (MPRIS 2): the object
// /org/mpris/MediaPlayer2 with its two interfaces and their properties,
// answered by hand. PlayPause, Play, Pause and Stop run the session's
// events; the rest of the interface is there because players must have it,
// and does nothing (nothing to seek, no next track, no quitting from outside).

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <string>

class TDesktopSession;

class TMediaPlayerObject : public QDBusVirtualObject {
public:
    TMediaPlayerObject(TDesktopSession& session, const QDBusConnection& bus);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // Whether it plays, and its title: what changed is signalled in one
    // PropertiesChanged; nothing when neither did.
    void Show(bool playing, const std::string& title);

private:
    QVariantMap Properties(const QString& interface) const;
    QVariantMap Metadata() const;
    void AnnounceChanged(const QVariantMap& changed);
    bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection);

    TDesktopSession& session_;
    QDBusConnection bus_;
    bool playing_ = false;
    QString title_ = QStringLiteral("Tockwise");
};
