#pragma once
// Keeps the session from going idle while wanted: through the desktop
// portal's Inhibit (idle) where a portal answers, else through the
// ScreenSaver service. Every call is asynchronous: the answer comes later,
// or never, and the window goes on meanwhile.
//
//   Released --Want(true)--> Asking --answer--> Held --Want(false)--> Released
// An answer that comes after Want(false) is released at once; a refusal from
// the portal asks the ScreenSaver instead; a refusal from both leaves it
// released (the session may then go idle, as it would without us).

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

class TIdleInhibitor {
public:
    explicit TIdleInhibitor(const QDBusConnection& bus);
    // Releases a hold, waiting briefly for the service to take it.
    ~TIdleInhibitor();
    TIdleInhibitor(const TIdleInhibitor&) = delete;
    TIdleInhibitor& operator=(const TIdleInhibitor&) = delete;

    void Want(bool wanted, const QString& reason);

private:
    enum class THold { None, Portal, ScreenSaver };
    void AskPortal();
    void AskScreenSaver();
    void Took(THold hold);
    QDBusMessage ReleaseMessage() const;

    QDBusConnection bus_;
    QObject context_;  // the pending answers end with the inhibitor
    QString reason_;
    bool wanted_ = false;
    bool asking_ = false;
    THold held_ = THold::None;
    QDBusObjectPath request_;  // the portal's handle
    uint cookie_ = 0;          // the ScreenSaver's
};
