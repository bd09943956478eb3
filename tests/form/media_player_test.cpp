// The window as the desktop's media player: media keys reach the same
// handler as the START/STOP button, and the player says what the window does.

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "tests/form/desktop_fixture.h"

namespace {

const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");

enum class State { Idle, Running, IdleTempoNotANumber };

struct MediaKeyRow {
    State state;
    const char* method;
    bool runningAfter;
    bool runRestarted;   // the run that was going began again (it must never)
    bool refused;        // an error reply, and the error report shown
};

void PrintTo(const MediaKeyRow& row, std::ostream* os)
{
    const char* states[] = {"idle", "running", "idle with a tempo that is no number"};
    *os << states[int(row.state)] << " + " << row.method;
}

class MediaKeyTest : public DesktopTest, public ::testing::WithParamInterface<MediaKeyRow> {};

TEST_P(MediaKeyTest, DoesWhatTheButtonDoesOrNothing)
{
    const MediaKeyRow& row = GetParam();
    TForm1Access state(*form);
    if (row.state == State::Running) {
        form->StartStopButtonClick(form->StartStopButton);
        for (int i = 0; i < 6; ++i)
            form->SuperTimer1Timer(form->SuperTimer1);  // three seconds into the run
    }
    if (row.state == State::IdleTempoNotANumber)
        form->Edit2->SetText("abc");
    const std::int32_t secondsBefore = state.Seconds();

    const QDBusMessage reply = CallPlayer(QString::fromLatin1(row.method));

    EXPECT_EQ(reply.type() == QDBusMessage::ErrorMessage, row.refused) << reply.errorMessage().toStdString();
    EXPECT_EQ(form->IsRunning(), row.runningAfter);
    EXPECT_EQ(form->StartStopButton->Caption(), row.runningAfter ? "STOP" : "START");
    if (row.state == State::Running && row.runningAfter) {
        EXPECT_EQ(state.Seconds() != secondsBefore, row.runRestarted);
    }
    EXPECT_EQ(PlaybackStatus(), row.runningAfter ? "Playing" : "Stopped");
    if (row.refused) {
        const std::string expected = "'abc' ist kein gültiger Integerwert";
        EXPECT_EQ(reply.errorMessage().toStdString(), expected);
        ASSERT_EQ(reports->reports.size(), 1u);
        EXPECT_EQ(reports->reports[0].text, expected + ".");
        EXPECT_EQ(form->Edit2->Text(), "abc");  // nothing changed, as for a click
    } else {
        EXPECT_TRUE(reports->reports.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(StateAndMethod, MediaKeyTest,
                         ::testing::Values(MediaKeyRow {State::Idle, "PlayPause", true, false, false},
                                           MediaKeyRow {State::Idle, "Play", true, false, false},
                                           MediaKeyRow {State::Idle, "Pause", false, false, false},
                                           MediaKeyRow {State::Idle, "Stop", false, false, false},
                                           MediaKeyRow {State::Running, "PlayPause", false, false, false},
                                           MediaKeyRow {State::Running, "Play", true, false, false},
                                           MediaKeyRow {State::Running, "Pause", false, false, false},
                                           MediaKeyRow {State::Running, "Stop", false, false, false},
                                           MediaKeyRow {State::IdleTempoNotANumber, "PlayPause", false, false, true},
                                           MediaKeyRow {State::IdleTempoNotANumber, "Play", false, false, true},
                                           MediaKeyRow {State::IdleTempoNotANumber, "Stop", false, false, false}));

// The values PropertiesChanged carried for the player's interface, in order.
std::vector<QVariantMap> PlayerChanges(const TSignalRecorder& recorder)
{
    std::vector<QVariantMap> changes;
    for (const QDBusMessage& m : recorder.received)
        if (m.arguments().value(0).toString() == Player)
            changes.push_back(qdbus_cast<QVariantMap>(m.arguments().value(1)));
    return changes;
}

std::vector<QString> StatusChanges(const TSignalRecorder& recorder)
{
    std::vector<QString> statuses;
    for (const QVariantMap& change : PlayerChanges(recorder))
        if (change.contains(QStringLiteral("PlaybackStatus")))
            statuses.push_back(change.value(QStringLiteral("PlaybackStatus")).toString());
    return statuses;
}

TEST_F(DesktopTest, AnnouncesStartStopAndTheFinish)
{
    TSignalRecorder recorder(*client, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"));
    WaitUntilListening(recorder);
    form->Edit1->SetText("1");
    form->StartStopButton->Click();
    form->StartStopButton->Click();
    form->StartStopButton->Click();
    // A minute's count-down runs out by itself: two steps a second.
    for (int i = 0; i < 2 * 60 && form->IsRunning(); ++i)
        form->SuperTimer1Timer(form->SuperTimer1);
    ASSERT_FALSE(form->IsRunning());

    const std::vector<QString> expected {"Playing", "Stopped", "Playing", "Stopped"};
    EXPECT_TRUE(ProcessUntil([&] { return StatusChanges(recorder).size() >= expected.size(); }));
    EXPECT_EQ(StatusChanges(recorder), expected);
}

TEST_F(DesktopTest, SaysWhoItIsAndWhatItPlays)
{
    EXPECT_EQ(Property(Root, QStringLiteral("Identity")).toString(), "Tockwise");
    EXPECT_TRUE(Property(Root, QStringLiteral("CanRaise")).toBool());
    // The desktop entry it names is the one installed.
    const std::string entry = Property(Root, QStringLiteral("DesktopEntry")).toString().toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(TOCKWISE_SOURCE_DIR) + "/resources/" + entry + ".desktop"))
        << entry;
    EXPECT_TRUE(Property(Player, QStringLiteral("CanPlay")).toBool());
    EXPECT_TRUE(Property(Player, QStringLiteral("CanControl")).toBool());
    EXPECT_FALSE(Property(Player, QStringLiteral("CanSeek")).toBool());

    TSignalRecorder recorder(*client, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"));
    WaitUntilListening(recorder);
    form->Edit2->SetText("120");
    form->RadioGroup1->SetItemIndex(1);
    const QVariantMap metadata = qdbus_cast<QVariantMap>(Property(Player, QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), "120 per minute, 4/4");
    EXPECT_FALSE(qdbus_cast<QDBusObjectPath>(metadata.value(QStringLiteral("mpris:trackid"))).path().isEmpty());
    // Widgets that show it learn of the change without asking.
    EXPECT_TRUE(ProcessUntil([&] {
        for (const QVariantMap& change : PlayerChanges(recorder)) {
            const QVariantMap m = qdbus_cast<QVariantMap>(change.value(QStringLiteral("Metadata")));
            if (m.value(QStringLiteral("xesam:title")).toString() == "120 per minute, 4/4")
                return true;
        }
        return false;
    }));
}

// The titles that PropertiesChanged carried, in order.
std::vector<std::string> TitleChanges(const TSignalRecorder& recorder)
{
    std::vector<std::string> titles;
    for (const QVariantMap& change : PlayerChanges(recorder))
        if (change.contains(QStringLiteral("Metadata")))
            titles.push_back(qdbus_cast<QVariantMap>(change.value(QStringLiteral("Metadata")))
                                 .value(QStringLiteral("xesam:title"))
                                 .toString()
                                 .toStdString());
    return titles;
}

// The title follows the tempo field as it is typed and stepped, without the
// idle refresh, and each change is announced once; a field that holds no
// number, or a time chosen again, announces nothing.
TEST_F(DesktopTest, TitleFollowsTheTempoFieldOnceAChange)
{
    form->Timer1->SetEnabled(false);
    TSignalRecorder recorder(*client, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"));
    WaitUntilListening(recorder);
    QWidget* field = form->Edit2->Widget();
    form->Edit2->SetText("57");
    QTest::keyClick(field, Qt::Key_Up);  // stepped: 58
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);  // typed empty: no number
    QTest::keyClicks(field, "58");              // typed, digit by digit
    form->RadioGroup1->SetItemIndex(1);
    form->RadioGroup1->SetItemIndex(1);  // the same time again
    form->StartStopButton->Click();       // a run: its status, title unchanged

    const std::vector<std::string> expected{"57 per minute, 3/4", "58 per minute, 3/4", "5 per minute, 3/4",
                                            "58 per minute, 3/4", "58 per minute, 4/4"};
    EXPECT_TRUE(ProcessUntil([&] { return StatusChanges(recorder).size() >= 1; }));
    EXPECT_EQ(TitleChanges(recorder), expected);
    EXPECT_EQ(PlayerChanges(recorder).size(), expected.size() + 1);
    EXPECT_EQ(StatusChanges(recorder), std::vector<QString>{"Playing"});
}

// A reporter that is modal as the message box is: while it shows, the loop
// runs on, and `whileShown` plays what arrives meanwhile.
class TModalReporter : public TErrorReporter {
public:
    void Show(const std::string& /*caption*/, const std::string& text) override
    {
        texts.push_back(text);
        deepest = std::max(deepest, ++depth);
        if (depth == 1 && whileShown)
            whileShown();
        --depth;
    }
    std::function<void()> whileShown;
    std::vector<std::string> texts;
    int depth = 0;
    int deepest = 0;
};

TEST_F(DesktopTest, AFloodOfRefusedPlaysOpensOneReport)
{
    auto owned = std::make_unique<TModalReporter>();
    TModalReporter& reporter = *owned;
    Application->SetErrorReporter(std::move(owned));
    form->Edit2->SetText("");
    // Pressed again and again while the report shows: every press is
    // answered, refused as the first was, and opens no report of its own.
    std::vector<QDBusPendingCall> pressed;
    bool allAnswered = false;
    reporter.whileShown = [&] {
        for (int i = 0; i < 50; ++i) {
            const QString method = i % 2 ? QStringLiteral("Play") : QStringLiteral("PlayPause");
            pressed.push_back(client->asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("org.mpris.MediaPlayer2.tockwise"), QStringLiteral("/org/mpris/MediaPlayer2"), Player,
                method)));
        }
        allAnswered = ProcessUntil([&] {
            return std::all_of(pressed.begin(), pressed.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
        });
    };

    const QDBusMessage first = CallPlayer(QStringLiteral("Play"));
    EXPECT_EQ(first.errorMessage().toStdString(), "'' ist kein gültiger Integerwert");
    ASSERT_TRUE(ProcessUntil([&] { return !reporter.texts.empty() && reporter.depth == 0; }));
    EXPECT_TRUE(allAnswered);
    for (const QDBusPendingCall& c : pressed)
        EXPECT_EQ(c.reply().errorMessage().toStdString(), "'' ist kein gültiger Integerwert");
    EXPECT_EQ(reporter.deepest, 1);
    EXPECT_EQ(reporter.texts, std::vector<std::string> {"'' ist kein gültiger Integerwert."});
    EXPECT_FALSE(form->IsRunning());

    // Once it is closed, the next refusal is reported again.
    reporter.whileShown = nullptr;
    CallPlayer(QStringLiteral("Play"));
    EXPECT_TRUE(ProcessUntil([&] { return reporter.texts.size() == 2; }));
}

TEST_F(DesktopTest, RaiseBringsTheWindowToTheFront)
{
    form->Show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return other.isActiveWindow(); }));
    form->Widget()->showMinimized();

    const QDBusMessage reply = Call(Root, QStringLiteral("Raise"));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(ProcessUntil([&] { return form->Active(); }));
    EXPECT_FALSE(form->Widget()->isMinimized());
}

} // namespace
