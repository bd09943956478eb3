#pragma once
// Notices on the desktop (the Notifications service). Each replaces the one
// before it, if that is still shown; a click on one ("default" action)
// brings the main form to the front, its "Start again" action fires the
// session's OnStartAgain, and the user coming back to the window withdraws
// it (it has nothing left to say then).

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QWindow;
class TDesktopSession;

class TDesktopNotices : public QObject {
    Q_OBJECT

public:
    TDesktopNotices(const QDBusConnection& bus, TDesktopSession& session);
    void Notify(const QString& summary, const QString& body);

private slots:
    void ActionInvoked(uint id, const QString& action);

private:
    void Withdraw();

    QDBusConnection bus_;
    TDesktopSession& session_;
    uint shown_ = 0;  // the id the service gave our last notice; 0: none
};
