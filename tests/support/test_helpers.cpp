// The helpers every test main shares (test_support.h), the same on Linux
// and on Windows; each main sets up the process (temporary folder,
// environment, application object) in its own way.
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/test_support.h"

TRecordingReporter& FreshReportRecorder()
{
    auto reporter = std::make_unique<TRecordingReporter>();
    TRecordingReporter& fresh = *reporter;
    Application->SetErrorReporter(std::move(reporter));
    return fresh;
}

// The test main points the configuration folder into the process's own.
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
