#pragma once
// Notices on the desktop (the Notifications service). Each replaces the one
// before it, if that is still shown; a click on one ("default" action)
// brings the main form to the front.

#include <QDBusConnection>
#include <QObject>
#include <QString>

class TDesktopNotices : public QObject {
    Q_OBJECT

public:
    explicit TDesktopNotices(const QDBusConnection& bus);
    void Notify(const QString& summary, const QString& body);

private slots:
    void ActionInvoked(uint id, const QString& action);

private:
    QDBusConnection bus_;
    uint shown_ = 0;  // the id the service gave our last notice; 0: none
};
