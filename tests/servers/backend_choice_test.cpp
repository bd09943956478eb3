// The backend chosen by which sound server answers: a table of answers
// through fake probes, then the real probes against the private servers.
#include <gtest/gtest.h>

#include <string>

#include "platform/audio/audio_backend_choice.h"
#include "tests/servers/server_fixture.h"
#include "tests/support/os_support.h"
#include "tests/support/private_server.h"
#include "tests/support/test_support.h"

namespace {

class TFakeBackend final : public TAudioBackend {
public:
    bool Available() const override { return true; }
    std::optional<TStreamFormat> Open() override { return std::nullopt; }
    void Start(TAudioRenderer&) override {}
    void Close() override {}
    TStreamTiming Timing() const override { return {}; }
    std::chrono::nanoseconds OutputLatency() const override { return {}; }
};

struct TAnswers {
    const char* name;
    const char* sdlDriver;  // SDL_AUDIODRIVER, null: unset
    bool pipeWireAnswers;
    bool pulseAnswers;
    TAudioSystem chosen;
    std::string asked;  // the probes made, in order: W PipeWire, P PulseAudio, S SDL
};

std::ostream& operator<<(std::ostream& os, const TAnswers& a) { return os << a.name; }

const TAnswers kAnswers[] = {
    {"PipeWireAndItsPulseServer", nullptr, true, true, TAudioSystem::PipeWire, "W"},
    {"OnlyPipeWire", nullptr, true, false, TAudioSystem::PipeWire, "W"},
    {"OnlyAPulseServer", nullptr, false, true, TAudioSystem::PulseAudio, "WP"},
    {"NoServer", nullptr, false, false, TAudioSystem::Sdl, "WPS"},
    {"EmptyDriverName", "", false, true, TAudioSystem::PulseAudio, "WP"},
    {"SdlPulseDriverNamed", "pulseaudio", true, true, TAudioSystem::PipeWire, "W"},
    {"SdlPipeWireDriverNamed", "pipewire", false, true, TAudioSystem::PulseAudio, "WP"},
    {"TestsDummyDriver", "dummy", true, true, TAudioSystem::Sdl, "S"},
    {"TestsDiskDriver", "disk", true, true, TAudioSystem::Sdl, "S"},
    {"AlsaNamed", "alsa", true, true, TAudioSystem::Sdl, "S"},
    {"NoDeviceAtAll", "no-such-driver", false, false, TAudioSystem::Sdl, "S"},
};

class BackendChoice : public ::testing::TestWithParam<TAnswers> {};

} // namespace

TEST_P(BackendChoice, FirstServerThatAnswersElseSdl)
{
    const TAnswers& a = GetParam();
    std::string asked;
    auto probe = [&asked](char letter, bool answers) {
        return [&asked, letter, answers]() -> std::unique_ptr<TAudioBackend> {
            asked += letter;
            return answers ? std::make_unique<TFakeBackend>() : nullptr;
        };
    };
    const TChosenAudioBackend chosen =
        ChooseAudioBackend(a.sdlDriver, {probe('W', a.pipeWireAnswers), probe('P', a.pulseAnswers), probe('S', true)});
    EXPECT_EQ(chosen.system, a.chosen);
    EXPECT_TRUE(chosen.backend);
    EXPECT_EQ(asked, a.asked);
}

INSTANTIATE_TEST_SUITE_P(Answers, BackendChoice, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Counts its openings.
class TCountingBackend final : public TAudioBackend {
public:
    explicit TCountingBackend(int& opened) : opened_(opened) {}
    bool Available() const override { return true; }
    std::optional<TStreamFormat> Open() override
    {
        ++opened_;
        return TStreamFormat{48000, 2, 1024};
    }
    void Start(TAudioRenderer&) override {}
    void Close() override {}
    TStreamTiming Timing() const override { return {}; }
    std::chrono::nanoseconds OutputLatency() const override { return {}; }

private:
    int& opened_;
};

} // namespace

// As the program makes it: no server is looked for before the first
// opening; while none answers, each opening looks again (SDL's made once,
// serving meanwhile); once one answers it is opened, and no more is looked for.
TEST(SystemBackend, LooksForAServerAtEachOpeningUntilOneAnswers)
{
    std::string asked;
    bool pulseAnswers = false;
    int sdlOpened = 0;
    int pulseOpened = 0;
    TAudioBackendProbes probes{
        [&]() -> std::unique_ptr<TAudioBackend> {
            asked += 'W';
            return nullptr;
        },
        [&]() -> std::unique_ptr<TAudioBackend> {
            asked += 'P';
            return pulseAnswers ? std::make_unique<TCountingBackend>(pulseOpened) : nullptr;
        },
        [&]() -> std::unique_ptr<TAudioBackend> {
            asked += 'S';
            return std::make_unique<TCountingBackend>(sdlOpened);
        },
    };
    TCapturedStderr captured("system-backend-stderr.txt");
    const std::unique_ptr<TAudioBackend> backend = CreateSystemAudioBackend(nullptr, probes);
    EXPECT_EQ(asked, "");
    EXPECT_TRUE(backend->Available());
    EXPECT_TRUE(backend->Open());
    EXPECT_TRUE(backend->Open());
    EXPECT_EQ(asked, "WPSWP");
    EXPECT_EQ(sdlOpened, 2);
    pulseAnswers = true;
    EXPECT_TRUE(backend->Open());
    EXPECT_TRUE(backend->Open());
    EXPECT_EQ(asked, "WPSWPWP");
    EXPECT_EQ(sdlOpened, 2);
    EXPECT_EQ(pulseOpened, 2);
    const std::string text = captured.Restore();
    EXPECT_EQ(CountOf(text, "PulseAudio answers; playing through it"), 1) << text;

    // One of SDL's own drivers named: SDL alone, looked for at once.
    asked.clear();
    const std::unique_ptr<TAudioBackend> sdl = CreateSystemAudioBackend("dummy", probes);
    EXPECT_EQ(asked, "S");
}

namespace {

struct TEnvironmentCase {
    const char* name;
    TServerKind server;  // the one running; None: neither
    TAudioSystem chosen;
};

std::ostream& operator<<(std::ostream& os, const TEnvironmentCase& c) { return os << c.name; }

const TEnvironmentCase kEnvironments[] = {
    {"PipeWireRunning", TServerKind::PipeWire, TAudioSystem::PipeWire},
    {"PulseAudioRunning", TServerKind::PulseAudio, TAudioSystem::PulseAudio},
    {"NoServerRunning", TServerKind::None, TAudioSystem::Sdl},
};

class RealBackendChoice : public TServerTest<TEnvironmentCase> {};

} // namespace

TEST_P(RealBackendChoice, ChosenByWhichServerAnswers)
{
    const TEnvironmentCase& c = GetParam();
    // Whichever SDL would find on its own (ALSA, or nothing) is not for this
    // test: where it falls back, it falls back to the tests' silent driver.
    TAudioBackendProbes probes = RealAudioBackendProbes();
    probes.sdl = [] {
        TScopedEnvironment sdl;
        sdl.Set("SDL_AUDIODRIVER", "dummy");
        return CreateSdlAudioBackend();
    };
    const TChosenAudioBackend chosen = ChooseAudioBackend(nullptr, probes);
    EXPECT_EQ(chosen.system, c.chosen) << AudioSystemName(chosen.system);
    ASSERT_TRUE(chosen.backend);
    EXPECT_TRUE(chosen.backend->Available());
}

INSTANTIATE_TEST_SUITE_P(Environments, RealBackendChoice, ::testing::ValuesIn(kEnvironments),
                         [](const auto& info) { return std::string(info.param.name); });
