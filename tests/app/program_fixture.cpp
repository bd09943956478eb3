/*
 * Runs the program as a child process on a private session bus and looks at it from outside,
 * through its exit status, its bus properties, its settings file and its recorded sound. SetUp
 * builds an environment that Launch hands to each new process, so a test changes that environment
 * before it launches. The fixture owns the processes, and the bus connection used for queries
 * lives beside them until TearDown.
 */
#include "tests/app/program_fixture.h"

#include <QDBusConnectionInterface>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

namespace {

const QString ClientName = QStringLiteral("program-test-client");
// The program starts well within this even on a loaded machine; it bounds a
// test that fails, never one that passes.
constexpr int GenerousMs = 20000;

} // namespace

void ProgramTest::SetUp()
{
    bus = std::make_unique<TPrivateBus>();
    // The skip returns from here, yet TearDown still runs, so it has to cope with a null client_
    // and no launches.
    if (!bus->Unavailable().empty())
        GTEST_SKIP() << bus->Unavailable();
    configFolder = FreshFolder("program-config");
    environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited, so these are dropped to keep the test off the
    // developer's own screen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_DISKAUDIOFILE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(configFolder));
    // As a desktop session has it (Qt complains on standard error without it).
    const std::string runtime = FreshFolder("program-runtime");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus->Address()));
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(bus->Address()), ClientName));
    ASSERT_TRUE(client_->isConnected());
}

void ProgramTest::TearDown()
{
    for (const auto& p : launched_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(GenerousMs);
        }
    }
    launched_.clear();
    // Qt keeps its own reference under ClientName; both must go before the connection closes and
    // the next test can reuse the name. The bus goes last, after its users.
    client_.reset();
    QDBusConnection::disconnectFromBus(ClientName);
    bus.reset();
}

QProcess* ProgramTest::Launch(const std::vector<std::string>& arguments)
{
    auto program = std::make_unique<QProcess>();
    // The process takes a copy: later changes to the environment reach only later launches.
    program->setProcessEnvironment(environment);
    if (!workingFolder.empty())
        program->setWorkingDirectory(QString::fromStdString(workingFolder));
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    program->start(QStringLiteral(TOCKWISE_PROGRAM), args);
    EXPECT_TRUE(program->waitForStarted(GenerousMs));
    // The vector holds pointers, so the QProcess a test was given stays put when further launches
    // make it grow.
    launched_.push_back(std::move(program));
    return launched_.back().get();
}

int ProgramTest::RunToEnd(QProcess& program)
{
    EXPECT_TRUE(ProcessUntil([&] { return program.state() == QProcess::NotRunning; }));
    // An exit code of 2 comes back as 2; death by a signal gives 128, whichever signal it was.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : 128;
}

bool ProgramTest::WaitForPlayer()
{
    return ProcessUntil([&] {
        return client_->interface()->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.tockwise")).value();
    });
}

int ProgramTest::Terminate(QProcess& program)
{
    program.terminate();
    return RunToEnd(program);
}

QVariant ProgramTest::PlayerProperty(const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.tockwise"), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
    const QDBusMessage reply = client_->call(get, QDBus::Block, GenerousMs);
    // Get wraps its result in a variant, unwrapped here. An error reply ends as an invalid
    // QVariant, which reads as an empty string.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

std::optional<std::string> ProgramTest::SettingsText() const
{
    return ReadFileBytes(configFolder + "/Tockwise.ini");
}

std::map<std::string, std::string> ProgramTest::Settings() const
{
    std::map<std::string, std::string> keys;
    std::istringstream lines(SettingsText().value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at the first '=': "Ticks=150" gives Ticks and 150. Section headers are dropped,
        // so a key repeated in another section overwrites the earlier one.
        if (const auto eq = line.find('='); eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

std::string ProgramTest::HearThrough(QProcessEnvironment& env) const
{
    const std::string file = configFolder + "/heard.raw";
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", QString::fromStdString(file));
    return file;
}

bool ProgramTest::HasSound(const std::string& file)
{
    const std::optional<std::string> bytes = ReadFileBytes(file);
    // A missing or empty file counts as silence, so this can be polled before the program has
    // written anything.
    return bytes && bytes->find_first_not_of('\0') != std::string::npos;
}
