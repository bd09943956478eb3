#pragma once
// Where a later launch finds the running copy: the object
// /io/github/tockwise/Tockwise, whose one method CommandLine(as) takes the
// later launch's options and brings the window to the front.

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
