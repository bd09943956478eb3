#pragma once
// Where a later launch finds the running copy: the object
// /io/github/tockwise/Tockwise, whose one method CommandLine(as, a{sv})
// takes the later launch's options and brings the window to the front with
// the launch's activation token. The second argument carries the launch's
// settings file ("settings-file"): a window with another refuses it
// (OtherSettings), and the launch opens a window of its own.

#include <QDBusVirtualObject>

class TDesktopSession;

class TLaunchObject : public QDBusVirtualObject {
public:
    explicit TLaunchObject(TDesktopSession& session) : session_(session) {}

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    TDesktopSession& session_;
};
