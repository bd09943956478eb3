// The notice at the end of a count-down, and the session kept awake during
// a run: the desktop's services stood in for on the private bus.

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QWidget>

#include "tests/form/desktop_fixture.h"

namespace {

const QString Notifications = QStringLiteral("org.freedesktop.Notifications");

// Starts a count-down of `minutes` and lets it run out.
void RunOneMinuteOut(TForm1& form, int minutes = 1)
{
    form.Edit1->SetText(std::to_string(minutes));
    form.StartStopButton->Click();
    for (int i = 0; i < 2 * 60 * minutes && form.IsRunning(); ++i)
        form.SuperTimer1Timer(form.SuperTimer1);
    ASSERT_FALSE(form.IsRunning());
}

TEST_F(DesktopTest, ACountDownEndingOutOfSightLeavesANotice)
{
    TFakeBusService notices(Address(), Notifications);
    ASSERT_TRUE(notices.Registered());
    notices.answers[QStringLiteral("Notify")] = {uint(7)};
    // Shown, but the user is at another window.
    form->Show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return other.isActiveWindow(); }));
    ASSERT_FALSE(form->Active());

    RunOneMinuteOut(*form);

    ASSERT_TRUE(ProcessUntil([&] { return !notices.CallsTo(QStringLiteral("Notify")).empty(); }));
    const auto call = notices.CallsTo(QStringLiteral("Notify")).at(0);
    EXPECT_EQ(call.path, "/org/freedesktop/Notifications");
    EXPECT_EQ(call.interface, Notifications);
    const QList<QVariant>& a = call.arguments;
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), "Tockwise");
    EXPECT_EQ(a[2].toString(), "tockwise");  // the icon the desktop entry names
    EXPECT_EQ(a[3].toString(), "Time is up");
    EXPECT_EQ(a[4].toString(), "The count-down of 1 minute has ended.");
    EXPECT_TRUE(a[5].toStringList().contains("default"));

    // Clicked: the window comes to the front.
    // A click on somebody else's notice does nothing to us.
    notices.Emit(QStringLiteral("/org/freedesktop/Notifications"), Notifications, QStringLiteral("ActionInvoked"),
                 {uint(8), QStringLiteral("default")});
    notices.Emit(QStringLiteral("/org/freedesktop/Notifications"), Notifications, QStringLiteral("ActionInvoked"),
                 {uint(7), QStringLiteral("default")});
    EXPECT_TRUE(ProcessUntil([&] { return form->Active(); }));
    // Back at the window, the user needs the notice no more: it is withdrawn.
    ASSERT_TRUE(ProcessUntil([&] { return !notices.CallsTo(QStringLiteral("CloseNotification")).empty(); }));
    EXPECT_EQ(notices.CallsTo(QStringLiteral("CloseNotification")).at(0).arguments.value(0).toUInt(), 7u);

    // Out of sight again: a new notice, then the next takes its place.
    RunOneMinuteOut(*form);
    form->Widget()->showMinimized();
    other.activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return other.isActiveWindow(); }));
    RunOneMinuteOut(*form);
    ASSERT_TRUE(ProcessUntil([&] { return notices.CallsTo(QStringLiteral("Notify")).size() >= 2; }));
    EXPECT_EQ(notices.CallsTo(QStringLiteral("Notify")).at(1).arguments.at(1).toUInt(), 0u);
    // A round trip through the window's loop: the notice's answer, sent
    // before it, has been taken.
    EXPECT_EQ(PlaybackStatus(), "Stopped");
    RunOneMinuteOut(*form);
    ASSERT_TRUE(ProcessUntil([&] { return notices.CallsTo(QStringLiteral("Notify")).size() >= 3; }));
    EXPECT_EQ(notices.CallsTo(QStringLiteral("Notify")).at(2).arguments.at(1).toUInt(), 7u);
    // Another window of ours coming to the front is not the user coming back.
    other.activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return other.isActiveWindow(); }));
    EXPECT_EQ(notices.CallsTo(QStringLiteral("CloseNotification")).size(), 1u);
}

TEST_F(DesktopTest, TheNoticeStartsTheRunAgain)
{
    TFakeBusService notices(Address(), Notifications);
    ASSERT_TRUE(notices.Registered());
    notices.answers[QStringLiteral("Notify")] = {uint(9)};
    RunOneMinuteOut(*form);
    ASSERT_TRUE(ProcessUntil([&] { return !notices.CallsTo(QStringLiteral("Notify")).empty(); }));
    const QStringList actions = notices.CallsTo(QStringLiteral("Notify")).at(0).arguments.value(5).toStringList();
    ASSERT_TRUE(actions.contains(QStringLiteral("start-again")));
    EXPECT_EQ(actions.value(actions.indexOf(QStringLiteral("start-again")) + 1), "Start again");
    TForm1Access state(*form);
    auto choose = [&](uint id) {
        notices.Emit(QStringLiteral("/org/freedesktop/Notifications"), Notifications,
                     QStringLiteral("ActionInvoked"), {id, QStringLiteral("start-again")});
    };

    choose(8);  // somebody else's notice
    choose(9);
    ASSERT_TRUE(ProcessUntil([&] { return form->IsRunning(); }));
    EXPECT_EQ(form->StartStopButton->Caption(), "STOP");
    EXPECT_EQ(state.Seconds(), 60);  // from the full length, as START begins
    form->SuperTimer1Timer(form->SuperTimer1);
    form->SuperTimer1Timer(form->SuperTimer1);
    const std::int32_t going = state.Seconds();
    // Chosen again while the run goes: it goes on, neither stopped nor begun again.
    choose(9);
    EXPECT_EQ(PlaybackStatus(), "Playing");
    EXPECT_TRUE(form->IsRunning());
    EXPECT_EQ(state.Seconds(), going);

    // Refused as START would be: the standard report, once the loop runs.
    form->StartStopButton->Click();
    form->Edit2->SetText("");
    choose(9);
    ASSERT_TRUE(ProcessUntil([&] { return !reports->reports.empty(); }));
    EXPECT_EQ(reports->reports.at(0).text, "'' ist kein gültiger Integerwert.");
    EXPECT_FALSE(form->IsRunning());
}

TEST_F(DesktopTest, NoNoticeForTheActiveWindowOrAStop)
{
    TFakeBusService notices(Address(), Notifications);
    ASSERT_TRUE(notices.Registered());
    form->Show();
    form->BringToFront();
    ASSERT_TRUE(ProcessUntil([&] { return form->Active(); }));
    RunOneMinuteOut(*form);  // seen ending: no notice

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return other.isActiveWindow(); }));
    form->StartStopButton->Click();
    form->StartStopButton->Click();  // stopped by hand: no notice either
    RunOneMinuteOut(*form, 2);       // out of sight: the one notice

    // Our calls reach the service in the order they were made: once this
    // one is there, any before it would be too.
    auto lastArrived = [&] {
        for (const auto& call : notices.CallsTo(QStringLiteral("Notify")))
            if (call.arguments.value(4).toString() == "The count-down of 2 minutes has ended.")
                return true;
        return false;
    };
    ASSERT_TRUE(ProcessUntil(lastArrived));
    EXPECT_EQ(notices.calls.size(), 1u);
}

// The portal's and the ScreenSaver's calls, by member.
struct InhibitCase {
    bool portal;  // a portal runs (else only the ScreenSaver)
    const char* end;  // how the run ends: "stop", "finish" or "close"
};

void PrintTo(const InhibitCase& c, std::ostream* os) { *os << (c.portal ? "portal, " : "screensaver, ") << c.end; }

class IdleInhibitTest : public DesktopTest, public ::testing::WithParamInterface<InhibitCase> {};

TEST_P(IdleInhibitTest, HeldFromStartToTheEndOfTheRun)
{
    const InhibitCase& c = GetParam();
    std::unique_ptr<TFakeBusService> portal;
    if (c.portal) {
        portal = std::make_unique<TFakeBusService>(Address(), QStringLiteral("org.freedesktop.portal.Desktop"));
        portal->answers[QStringLiteral("Inhibit")] = {
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_5/t")))};
    }
    TFakeBusService screenSaver(Address(), QStringLiteral("org.freedesktop.ScreenSaver"));
    screenSaver.answers[QStringLiteral("Inhibit")] = {uint(42)};

    form->Edit1->SetText("1");
    form->StartStopButton->Click();
    TFakeBusService& held = c.portal ? *portal : screenSaver;
    ASSERT_TRUE(ProcessUntil([&] { return !held.CallsTo(QStringLiteral("Inhibit")).empty(); }));
    const auto inhibit = held.CallsTo(QStringLiteral("Inhibit")).at(0);
    if (c.portal) {
        EXPECT_EQ(inhibit.interface, "org.freedesktop.portal.Inhibit");
        EXPECT_EQ(inhibit.arguments.value(1).toUInt(), 8u);  // idle
        EXPECT_TRUE(screenSaver.calls.empty());
    } else {
        EXPECT_EQ(inhibit.arguments.value(0).toString(), "Tockwise");
    }

    const std::string end = c.end;
    if (end == "stop")
        form->StartStopButton->Click();
    else if (end == "finish")
        RunOneMinuteOut(*form);
    else
        form.reset();  // the window closes while the run goes

    if (c.portal) {
        ASSERT_TRUE(ProcessUntil([&] { return !portal->CallsTo(QStringLiteral("Close")).empty(); }));
        const auto close = portal->CallsTo(QStringLiteral("Close")).at(0);
        EXPECT_EQ(close.path, "/org/freedesktop/portal/desktop/request/1_5/t");
        EXPECT_EQ(close.interface, "org.freedesktop.portal.Request");
    } else {
        ASSERT_TRUE(ProcessUntil([&] { return !screenSaver.CallsTo(QStringLiteral("UnInhibit")).empty(); }));
        EXPECT_EQ(screenSaver.CallsTo(QStringLiteral("UnInhibit")).at(0).arguments.value(0).toUInt(), 42u);
    }
}

INSTANTIATE_TEST_SUITE_P(ServiceAndEnd, IdleInhibitTest,
                         ::testing::Values(InhibitCase {true, "stop"}, InhibitCase {true, "finish"},
                                           InhibitCase {true, "close"}, InhibitCase {false, "stop"},
                                           InhibitCase {false, "finish"}, InhibitCase {false, "close"}));

TEST_F(DesktopTest, AHoldGrantedAfterTheRunEndedIsGivenBackAtOnce)
{
    TFakeBusService portal(Address(), QStringLiteral("org.freedesktop.portal.Desktop"));
    portal.hanging = {QStringLiteral("Inhibit")};
    form->StartStopButton->Click();
    ASSERT_TRUE(ProcessUntil([&] { return !portal.unanswered.empty(); }));
    // The portal is slow to answer; the window goes on meanwhile.
    form->StartStopButton->Click();
    EXPECT_FALSE(form->IsRunning());
    portal.AnswerLate(portal.unanswered.at(0),
                      {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_5/u")))});
    ASSERT_TRUE(ProcessUntil([&] { return !portal.CallsTo(QStringLiteral("Close")).empty(); }));
    EXPECT_EQ(portal.CallsTo(QStringLiteral("Close")).at(0).path, "/org/freedesktop/portal/desktop/request/1_5/u");
}

// What the portal's back end says on the request's handle, and when.
struct PortalAnswer {
    uint response;       // 0: it holds; else refused (2: the back end failed)
    bool beforeHandle;   // the Response comes before the call's answer
};

void PrintTo(const PortalAnswer& a, std::ostream* os)
{
    *os << "response " << a.response << (a.beforeHandle ? ", before the handle" : ", after the handle");
}

class PortalResponseTest : public DesktopTest, public ::testing::WithParamInterface<PortalAnswer> {};

TEST_P(PortalResponseTest, ARefusalOnTheHandleAsksTheScreenSaver)
{
    const PortalAnswer& a = GetParam();
    TFakeBusService portal(Address(), QStringLiteral("org.freedesktop.portal.Desktop"));
    portal.hanging = {QStringLiteral("Inhibit")};
    TFakeBusService screenSaver(Address(), QStringLiteral("org.freedesktop.ScreenSaver"));
    screenSaver.answers[QStringLiteral("Inhibit")] = {uint(42)};

    form->StartStopButton->Click();
    ASSERT_TRUE(ProcessUntil([&] { return !portal.unanswered.empty(); }));
    // The handle the portal makes: from the caller's name and its token.
    const QDBusMessage call = portal.unanswered.at(0);
    const QString token =
        qdbus_cast<QVariantMap>(call.arguments().value(2)).value(QStringLiteral("handle_token")).toString();
    ASSERT_FALSE(token.isEmpty());
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") +
                           call.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) + QLatin1Char('/') +
                           token;
    auto respond = [&] {
        portal.Emit(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    {a.response, QVariantMap()});
    };
    if (a.beforeHandle)
        respond();
    portal.AnswerLate(call, {QVariant::fromValue(QDBusObjectPath(handle))});
    if (!a.beforeHandle)
        respond();

    if (a.response != 0) {
        ASSERT_TRUE(ProcessUntil([&] { return !screenSaver.CallsTo(QStringLiteral("Inhibit")).empty(); }));
        form->StartStopButton->Click();
        ASSERT_TRUE(ProcessUntil([&] { return !screenSaver.CallsTo(QStringLiteral("UnInhibit")).empty(); }));
        EXPECT_EQ(screenSaver.CallsTo(QStringLiteral("UnInhibit")).at(0).arguments.value(0).toUInt(), 42u);
    } else {
        // Held by the portal: released there, the ScreenSaver never asked.
        // (A round trip first: the Response is taken before the STOP.)
        EXPECT_EQ(PlaybackStatus(), "Playing");
        form->StartStopButton->Click();
        ASSERT_TRUE(ProcessUntil([&] { return !portal.CallsTo(QStringLiteral("Close")).empty(); }));
        EXPECT_EQ(portal.CallsTo(QStringLiteral("Close")).at(0).path, handle);
        EXPECT_TRUE(screenSaver.calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalResponseTest,
                         ::testing::Values(PortalAnswer {2, false}, PortalAnswer {2, true}, PortalAnswer {1, false},
                                           PortalAnswer {0, false}, PortalAnswer {0, true}));

TEST_F(DesktopTest, NoServicesNoTrouble)
{
    // Nobody answers for notices or the idle hold: the run goes and ends as always.
    RunOneMinuteOut(*form);
    EXPECT_TRUE(reports->reports.empty());
    EXPECT_EQ(PlaybackStatus(), "Stopped");
}

} // namespace
