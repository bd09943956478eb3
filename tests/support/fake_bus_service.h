#pragma once
// A stand-in for one of the desktop's services on a private bus: it owns the
// service's name, records every call made to it (on any object path) and
// answers each method as the test says, or never.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <string>
#include <vector>

class TFakeBusService : public QDBusVirtualObject {
public:
    TFakeBusService(const std::string& address, const QString& service);
    ~TFakeBusService() override;

    struct TCall {
        QString path;
        QString interface;
        QString member;
        QList<QVariant> arguments;
    };
    std::vector<TCall> calls;
    // The calls made to one method, in order.
    std::vector<TCall> CallsTo(const QString& member) const;

    // What each method answers with (its reply's arguments); a method not
    // listed answers with an empty reply.
    std::map<QString, QList<QVariant>> answers;
    // Methods that are not answered (a hung service); their calls wait in
    // `unanswered` until AnswerLate.
    std::vector<QString> hanging;
    std::vector<QDBusMessage> unanswered;
    void AnswerLate(const QDBusMessage& call, const QList<QVariant>& arguments);

    // Sends a signal from the service.
    void Emit(const QString& path, const QString& interface, const QString& name, const QList<QVariant>& arguments);

    bool Registered() const { return registered_; }
    QDBusConnection& Bus() { return bus_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QString connectionName_;
    QDBusConnection bus_;
    bool registered_ = false;
};

// Records the signals of one name from any sender on a bus.
class TSignalRecorder : public QObject {
    Q_OBJECT

public:
    TSignalRecorder(QDBusConnection bus, const QString& interface, const QString& name);
    std::vector<QDBusMessage> received;

public slots:
    void Record(const QDBusMessage& message) { received.push_back(message); }
};
