#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "tests/support/test_support.h"

TRecordingReporter& FreshReportRecorder()
{
    auto reporter = std::make_unique<TRecordingReporter>();
    TRecordingReporter& fresh = *reporter;
    Application->SetErrorReporter(std::move(reporter));
    return fresh;
}

// main() points the configuration folder into the process's own.
std::string TestTempDir() { return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")).parent_path().string(); }

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool ProcessUntil(const std::function<bool()>& done)
{
    const auto giveUp = TMonoClock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (TMonoClock::now() > giveUp)
            return false;
        QTest::qWait(5);
    }
    return true;
}

int main(int argc, char** argv)
{
    // No display, no sound card, and never the user's own settings.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char pattern[] = "/tmp/tockwise-test-XXXXXX";
    const std::string tempDir = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (tempDir + "/config").c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    app.SetTitle("Tockwise");
    FreshReportRecorder();
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
    return result;
}
