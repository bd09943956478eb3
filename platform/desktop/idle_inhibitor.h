#pragma once
// Keeps the session from going idle while wanted: through the desktop
// portal's Inhibit (idle) where a portal answers, else through the
// ScreenSaver service. Every call is asynchronous: the answer comes later,
// or never, and the window goes on meanwhile.
//
//   Released --Want(true)--> Asking --answer--> Held --Want(false)--> Released
// An answer that comes after Want(false) is released at once. The portal
// answers the call with a request handle at once, and says on it later
// (its Response) whether its back end took the hold: a refusal there, or no
// portal at all, asks the ScreenSaver instead; a refusal from both leaves it
// released (the session may then go idle, as it would without us) and is
// said once on standard error.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

class TIdleInhibitor : public QObject {
    Q_OBJECT

public:
    explicit TIdleInhibitor(const QDBusConnection& bus);
    // Releases a hold, waiting briefly for the service to take it.
    ~TIdleInhibitor() override;
    TIdleInhibitor(const TIdleInhibitor&) = delete;
    TIdleInhibitor& operator=(const TIdleInhibitor&) = delete;

    void Want(bool wanted, const QString& reason);

private slots:
    void PortalResponse(const QDBusMessage& response);

private:
    enum class THold { None, Portal, ScreenSaver };
    void AskPortal();
    void ListenOnRequest(const QString& path);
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
    QString listening_;        // the handle whose Response we follow
    bool portalRefused_ = false;  // its Response came before its handle
    uint asked_ = 0;           // the portal requests made: each a token of its own
    uint cookie_ = 0;          // the ScreenSaver's
    bool saidNoHold_ = false;
};
