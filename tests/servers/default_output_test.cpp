// Our stream follows the default output when the user switches it, as the
// desktop's other programs' streams do, and stays where the user has put it
// once they have moved it themselves. Against each private server, with a
// second null sink to switch to and another program's stream beside ours.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <thread>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/audio/audio_backend_choice.h"
#include "tests/servers/stream_watch.h"
#include "tests/servers/server_fixture.h"
#include "tests/support/private_server.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

constexpr const char* kFirst = "tockwise_test";  // the fixture's output, the default
constexpr const char* kOther = "tockwise_other";
constexpr const char* kOurs = "Tockwise";
constexpr const char* kTheirs = "tockwise-witness";

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// pactl in the C locale: its JSON writes numbers as the locale does.
std::string Pactl(const std::string& arguments) { return Trimmed(CommandOutput("LC_ALL=C pactl " + arguments + " 2>&1")); }

QJsonArray JsonList(const std::string& what)
{
    const std::string text = Pactl("-f json list " + what);
    return QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size()))).array();
}

// A stream as the server lists it: its index, and the output it plays on
// (empty while it is between outputs).
struct TPlacedStream {
    qint64 index = -1;
    std::string sink;
};

// The playing stream of that name; nothing when the server lists none.
std::optional<TPlacedStream> Placed(const char* mediaName)
{
    const QJsonArray sinks = JsonList("sinks");
    for (const QJsonValue input : JsonList("sink-inputs")) {
        if (input["properties"]["media.name"].toString() != QString::fromUtf8(mediaName))
            continue;
        TPlacedStream placed{input["index"].toInteger(-1), {}};
        for (const QJsonValue sink : sinks)
            if (sink["index"].toInteger(-2) == input["sink"].toInteger(-1))
                placed.sink = sink["name"].toString().toStdString();
        return placed;
    }
    return std::nullopt;
}

bool PlaysOn(const char* mediaName, const char* sink)
{
    const std::optional<TPlacedStream> placed = Placed(mediaName);
    return placed && placed->sink == sink;
}

// Moves our stream as a mixer does, and waits until it plays there. Asked
// again while it does not: pipewire-pulse acknowledges a move before it has
// passed it on to PipeWire, and pactl, which quits on the acknowledgement,
// can take the move with it (about one move in ten here).
bool MoveOurs(const std::string& sink)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::optional<TPlacedStream> ours = Placed(kOurs);
        if (!ours)
            return false;
        Pactl("move-sink-input " + std::to_string(ours->index) + " " + sink);
        if (WaitFor([&] { return PlaysOn(kOurs, sink.c_str()); }, std::chrono::seconds(1)))
            return true;
    }
    return false;
}

// The outputs, the streams and the default, for a failure's message.
std::string Where()
{
    return "\nthe server lists:\n" + Pactl("list short sinks") + "\n" + Pactl("list short sink-inputs") +
           "\ndefault: " + Pactl("get-default-sink");
}

// A second output, loaded for the life of the object; the default output is
// put back as it was, whatever the test did.
class TSecondOutput {
public:
    TSecondOutput()
        : previousDefault_(Pactl("get-default-sink")),
          module_(Pactl(std::string("load-module module-null-sink rate=48000 channels=2 sink_name=") + kOther +
                        " sink_properties=device.description=tockwise-other"))
    {
    }
    ~TSecondOutput()
    {
        Pactl("set-default-sink " + previousDefault_);
        if (Loaded())
            Pactl("unload-module " + module_);
    }
    TSecondOutput(const TSecondOutput&) = delete;
    TSecondOutput& operator=(const TSecondOutput&) = delete;
    // The server's answer to loading it: a module's number, else its error.
    bool Loaded() const { return !module_.empty() && module_.find_first_not_of("0123456789") == std::string::npos; }
    const std::string& Answer() const { return module_; }

private:
    std::string previousDefault_;
    std::string module_;
};

// Another program's stream (pacat playing silence), which follows the
// default output as the server's policy has it: when it has moved, the
// server has acted on the switch.
class TOtherProgram {
public:
    TOtherProgram()
    {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string name = std::string("--stream-name=") + kTheirs;
        char* const argv[] = {const_cast<char*>("pacat"), const_cast<char*>("--playback"), const_cast<char*>("--raw"),
                              const_cast<char*>("--client-name=tockwise-witness"), const_cast<char*>(name.c_str()),
                              const_cast<char*>("/dev/zero"), nullptr};
        if (posix_spawnp(&pid_, "pacat", &files, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~TOtherProgram()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    TOtherProgram(const TOtherProgram&) = delete;
    TOtherProgram& operator=(const TOtherProgram&) = delete;
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Whatever the test did, our stream is given back to the default output
// before it closes, as a user gives it back: by moving it to the default.
// That ends the choice the server remembers for our program (WirePlumber
// keeps it for the program's later streams, which would no longer follow).
// Moved away first, so that the move back shows it has arrived.
class TGivenBackToTheDefault {
public:
    TGivenBackToTheDefault() = default;
    ~TGivenBackToTheDefault()
    {
        const std::string current = Pactl("get-default-sink");
        if (Placed(kOurs) && MoveOurs(current == kFirst ? kOther : kFirst))
            MoveOurs(current);
    }
    TGivenBackToTheDefault(const TGivenBackToTheDefault&) = delete;
    TGivenBackToTheDefault& operator=(const TGivenBackToTheDefault&) = delete;
};

struct TFollowCase {
    const char* name;
    TServerKind server;
    // Only the server's PulseAudio socket is reachable, not PipeWire's own
    // (as inside some sandboxes).
    bool pulseSocketOnly;
    TAudioSystem chosen;
    // Whether the server reports the stream's position finely enough for
    // the pace the backend measures to be checked: pipewire-pulse reports it
    // a whole cycle (43 ms) at a time, which over a ten-second baseline is
    // good to half a per cent only.
    bool fineReports;
    // How far a frame ahead may move with the stream: PipeWire's line is
    // the driver's own cycle times, good to the frame, and a fault moves the
    // frames up to half a cycle (21.3 ms); PulseAudio dates its reports as
    // the server sends them, off by some milliseconds on a busy machine
    // (7.3 ms seen under the sanitizers beside two busy loops), and a fault
    // there is the new output's latency (tens of ms) not accounted.
    // PipeWire's PulseAudio server drops 6 to 54 ms of the stream on a move
    // and counts it heard: put right, the line's least delayed reports agree
    // to about 2 ms under load.
    double keptWithinMs;
    // How long after a move the line is read: a second for the new output's
    // reports to come; through PipeWire's PulseAudio server, also for its
    // drop to be put right and the frames after it dated.
    std::chrono::milliseconds settle;
};

std::ostream& operator<<(std::ostream& os, const TFollowCase& c) { return os << c.name; }

const TFollowCase kFollowCases[] = {
    {"PulseAudio", TServerKind::PulseAudio, false, TAudioSystem::PulseAudio, true, 10.0, std::chrono::milliseconds(1000)},
    {"PipeWire", TServerKind::PipeWire, false, TAudioSystem::PipeWire, true, 2.0, std::chrono::milliseconds(1000)},
    {"PipeWirePulse", TServerKind::PipeWire, true, TAudioSystem::PulseAudio, false, 5.0, std::chrono::milliseconds(2500)},
};

class DefaultOutput : public TServerTest<TFollowCase> {};

} // namespace

TEST_P(DefaultOutput, StreamFollowsTheDefaultUnlessTheUserMovedIt)
{
    const TFollowCase& c = GetParam();
    if (c.pulseSocketOnly)
        env_.Set("PIPEWIRE_RUNTIME_DIR", TestTempDir());

    const TSecondOutput other;
    ASSERT_TRUE(other.Loaded()) << "the second null sink: " << other.Answer();
    ASSERT_EQ(Pactl("get-default-sink"), kFirst);
    const TOtherProgram theirs;
    ASSERT_TRUE(theirs.Started()) << "pacat did not start";
    ASSERT_TRUE(WaitFor([] { return PlaysOn(kTheirs, kFirst); })) << "the other program's stream" << Where();

    TCountingRenderer renderer;  // outlives the stream
    TChosenAudioBackend chosen = ChooseAudioBackend(nullptr, RealAudioBackendProbes());
    ASSERT_EQ(chosen.system, c.chosen) << AudioSystemName(chosen.system);
    TAudioBackend& backend = *chosen.backend;
    const std::optional<TStreamFormat> format = backend.Open();
    ASSERT_TRUE(format);
    backend.Start(renderer);
    const TGivenBackToTheDefault givenBack;

    // Plays on: the frames are asked for, the timing runs, the stream was not lost.
    auto expectPlaying = [&](const char* when) {
        const std::int64_t rendered = renderer.rendered;
        const TStreamTiming before = backend.Timing();
        EXPECT_TRUE(WaitFor([&] {
            const TStreamTiming now = backend.Timing();
            return renderer.rendered > rendered + format->rate / 4 && now.valid && now.nextFrame > before.nextFrame;
        })) << when << ": rendered " << renderer.rendered - rendered << " frames, timing valid " << backend.Timing().valid;
        EXPECT_FALSE(backend.Lost()) << when;
        EXPECT_FALSE(renderer.outOfOrder) << when;
    };
    ASSERT_TRUE(WaitFor([] { return PlaysOn(kOurs, kFirst); })) << Where();
    expectPlaying("at first");

    // A frame still ahead falls where it fell before a move, so the beat
    // keeps its grid (a second for the new output's reports to come). A new
    // output's cycles fall anywhere among the old one's, so each move is
    // another chance to catch frames placed by the old output's cycles.
    auto expectFramesKeptTheirMoments = [&](const TStreamTiming& beforeMove, const char* when) {
        std::this_thread::sleep_for(c.settle);
        const TStreamTiming afterMove = backend.Timing();
        const std::int64_t ahead = afterMove.nextFrame + format->rate;
        const double movedMs =
            std::chrono::duration<double, std::milli>(afterMove.TimeOf(ahead) - beforeMove.TimeOf(ahead)).count();
        std::cout << "a frame ahead moved " << movedMs << " ms with the stream " << when << "\n";
        EXPECT_LT(std::abs(movedMs), c.keptWithinMs) << "the stream's frames moved in time " << when;
    };

    // The user switches the default output: ours goes with it, as theirs does.
    const TStreamTiming beforeFollowing = backend.Timing();
    Pactl(std::string("set-default-sink ") + kOther);
    EXPECT_TRUE(WaitFor([] { return PlaysOn(kOurs, kOther); })) << "ours did not follow" << Where();
    EXPECT_TRUE(WaitFor([] { return PlaysOn(kTheirs, kOther); })) << "theirs did not follow" << Where();
    expectPlaying("after following the default");
    expectFramesKeptTheirMoments(beforeFollowing, "following the default");
    // The new output's pace is measured from its own clock, not across
    // both outputs' (the stream moved within a second of starting: a
    // baseline from its start spans the move).
    if (c.fineReports) {
        const double nominal = 1e9 / format->rate;
        EXPECT_TRUE(WaitFor([&] { return backend.Timing().nsPerFrame != nominal; }, std::chrono::seconds(15)))
            << "the pace was never measured";
        EXPECT_NEAR(1e9 / backend.Timing().nsPerFrame, format->rate, format->rate * 0.001);
    }

    // The user moves ours to an output of their own choosing: it stays there
    // when the default is switched away and back, while theirs follows.
    const TStreamTiming beforeUsersMove = backend.Timing();
    ASSERT_TRUE(MoveOurs(kFirst)) << "the user's move" << Where();
    expectFramesKeptTheirMoments(beforeUsersMove, "moved by the user");
    for (const char* sink : {kFirst, kOther}) {
        Pactl(std::string("set-default-sink ") + sink);
        EXPECT_TRUE(WaitFor([sink] { return PlaysOn(kTheirs, sink); })) << "theirs did not follow" << Where();
        EXPECT_TRUE(PlaysOn(kOurs, kFirst)) << "ours left the user's choice for the default " << sink << Where();
    }
    expectPlaying("on the user's choice");

    // Moved back to the default output by the user, it follows the default again.
    const TStreamTiming beforeMoveBack = backend.Timing();
    ASSERT_TRUE(MoveOurs(kOther)) << "the move back" << Where();
    expectFramesKeptTheirMoments(beforeMoveBack, "moved back by the user");
    const TStreamTiming beforeFollowingAgain = backend.Timing();
    Pactl(std::string("set-default-sink ") + kFirst);
    EXPECT_TRUE(WaitFor([] { return PlaysOn(kOurs, kFirst); })) << "ours did not follow again" << Where();
    expectPlaying("after following the default again");
    expectFramesKeptTheirMoments(beforeFollowingAgain, "following the default again");
}

INSTANTIATE_TEST_SUITE_P(Servers, DefaultOutput, ::testing::ValuesIn(kFollowCases),
                         [](const auto& info) { return std::string(info.param.name); });
