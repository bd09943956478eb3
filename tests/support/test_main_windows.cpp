// The shared main of the tests built for Windows (test_main.cpp's): one
// application object, offscreen, with a recorder in place of the sound
// device and a private configuration folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "tests/support/test_support.h"

TRecordingReporter& FreshReportRecorder()
{
    auto reporter = std::make_unique<TRecordingReporter>();
    TRecordingReporter& fresh = *reporter;
    Application->SetErrorReporter(std::move(reporter));
    return fresh;
}

// main() points the configuration folder into the process's own.
std::string TestTempDir()
{
    return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")).parent_path().string();
}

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
    if (!std::getenv("QT_QPA_PLATFORM"))
        _putenv_s("QT_QPA_PLATFORM", "offscreen");
    std::filesystem::path tempDir;
    std::random_device entropy;
    for (;;) {
        tempDir = std::filesystem::temp_directory_path() / ("tockwise-test-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(tempDir))
            break;
    }
    _putenv_s("XDG_CONFIG_HOME", (tempDir / "config").string().c_str());

    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    app.SetTitle("Tockwise");
    FreshReportRecorder();
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
    return result;
}
