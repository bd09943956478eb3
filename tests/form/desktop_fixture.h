#pragma once
// The window on a private session bus: its desktop session claims the bus
// as the first launch does, and a client of its own calls it as a desktop
// (media keys, a media widget) would.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <memory>
#include <string>

#include "platform/desktop/desktop_session.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/private_bus.h"
#include "tests/support/test_support.h"

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus_ = new TPrivateBus; }
    static void TearDownTestSuite()
    {
        delete bus_;
        bus_ = nullptr;
    }

    void SetUp() override
    {
        if (!bus_->Unavailable().empty())
            GTEST_SKIP() << bus_->Unavailable();
        services = std::make_unique<TTestServices>(std::make_unique<TRecordingSoundService>(),
                                                   std::make_unique<TDesktopSession>(Address()));
        sound = &services->Recorder();
        reports = &FreshReportRecorder();
        std::string refusal;
        ASSERT_EQ(services->desktop->Claim({}, refusal), TLaunch::First);
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(Address()), QStringLiteral("desktop-test-client")));
        ASSERT_TRUE(client->isConnected());
        form = std::make_unique<TForm1>(*services);
        Application->SetMainForm(form.get());
    }

    void TearDown() override
    {
        form.reset();
        Application->SetMainForm(nullptr);
        services.reset();
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop-test-client"));
    }

    static const std::string& Address() { return bus_->Address(); }

    // Calls the media player and waits for the answer, the window's loop
    // running meanwhile (the player answers from it).
    QDBusMessage Call(const QString& interface, const QString& method, const QList<QVariant>& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.mpris.MediaPlayer2.tockwise"), QStringLiteral("/org/mpris/MediaPlayer2"), interface,
            method);
        call.setArguments(arguments);
        QDBusPendingCall pending = client->asyncCall(call);
        EXPECT_TRUE(ProcessUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }
    QDBusMessage CallPlayer(const QString& method)
    {
        return Call(QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
    }
    QVariant Property(const QString& interface, const QString& name)
    {
        const QDBusMessage reply =
            Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QString PlaybackStatus()
    {
        return Property(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("PlaybackStatus")).toString();
    }

    // Waits until the bus applies the recorder's match rule (it is added
    // without waiting for the bus), so no signal sent after this is missed.
    void WaitUntilListening(TSignalRecorder& recorder)
    {
        TFakeBusService probe(Address(), QStringLiteral("io.github.tockwise.Probe"));
        ASSERT_TRUE(ProcessUntil([&] {
            probe.Emit(QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), {QStringLiteral("probe"), QVariantMap(), QStringList()});
            return !recorder.received.empty();
        }));
    }

    std::unique_ptr<TTestServices> services;  // over the private bus
    TRecordingSoundService* sound = nullptr;
    TRecordingReporter* reports = nullptr;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<TForm1> form;

private:
    static inline TPrivateBus* bus_ = nullptr;
};
